/*
 * Drives a real OverlayWindow against the fixture's fakes and checks its geometry, its saved
 * frame, its keys and which card a late answer may touch. Settings and saved frames are prepared
 * before makePanel, because the window takes its size and position when it is built. showOverlay
 * then puts up a card with its own view model and editor state, and the next showing replaces
 * both, so tests fetch them again or hold them through QPointer. Effects that arrive through the
 * event loop are polled up to a time limit; where a second effect would be wrong, the queue is
 * drained before counting.
 */
#include "OverlayFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/FocusAwareTextEditor.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayOcclusionRun.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace cardora {

using test::OverlayFixture;

namespace {

// The card-type keys of a keyboard whose letters sit elsewhere.
constexpr quint32 keyAB05 = 56, keyAD04 = 27, keyAB03 = 54, keyAD08 = 31, keyAB04 = 55, keyAC05 = 42;

// Keeps the fake activation at hand beside the window that shares it, so a test can switch the
// compositor or read activations while the window is up. The window is declared last and so
// destroyed first.
struct Panel {
    std::shared_ptr<test::FakeActivation> activation = std::make_shared<test::FakeActivation>();
    std::unique_ptr<OverlayWindow> window;
};

// The window works on the fixture's own objects, onboarding by address, so the fixture has to
// outlive the panel. The tests declare it first for that reason.
Panel makePanel(OverlayFixture& f)
{
    Panel panel;
    // The numbers need only agree with the scan codes the tests send, since this table is the
    // whole keyboard as the window sees it.
    panel.activation->keyCodes = {{"AB05", keyAB05}, {"AD04", keyAD04}, {"AB03", keyAB03},
                                  {"AD08", keyAD08}, {"AB04", keyAB04}, {"AC05", keyAC05}};
    panel.window = std::make_unique<OverlayWindow>(
        OverlayWindow::Services{f.preferences, f.coordinator, f.workflows, &f.onboarding, panel.activation});
    return panel;
}

void saveFrame(OverlayFixture& f, double x, double y, double width, double height)
{
    PreferencesManager::WindowState state;
    state.mainWindowX = x;
    state.mainWindowY = y;
    state.mainWindowWidth = width;
    state.mainWindowHeight = height;
    // These two belong to other windows. savedFrame reads them back to show that the overlay's own
    // write leaves them in place.
    state.settingsWindowX = 7;
    state.browserWindowWidth = 640;
    f.preferences.save(state, f.preferences.windowStateFileURL());
}

// Builds the event by hand so that the scan code, the key's physical place, can disagree with the
// letter. Delivery is synchronous, so the event may live on the stack, and the result tells
// whether the key was handled.
bool sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    return QApplication::sendEvent(target, &press);
}

} // namespace

class OverlayWindowTest : public QObject {
    Q_OBJECT
private slots:
    // With animations running, a size or visibility read right after a call could still be on its
    // way to the final value.
    void initTestCase() { Animations::setInstant(true); }

    // Without a compositing manager the transparent shadow margin shows
    // black: the panel then fills the window and its corners are cut. A
    // compositor that starts later brings the shadow back.
    void withoutACompositorThePanelFillsTheWindow()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        p.activation->compositor = false;
        p.window->showOverlay(QStringLiteral("text"), {QStringLiteral("Default")}, 0);
        QVERIFY(!p.window->isComposited());
        // The corner point lies outside the mask while the middle of the top edge, one pixel down,
        // lies inside: the corners are cut and the edge is not.
        const QRegion shape = p.window->mask();
        QVERIFY(!shape.contains(QPoint(0, 0)));
        QVERIFY(shape.contains(QPoint(p.window->width() / 2, 1)));
        const QImage shot = p.window->grab().toImage();
        // Full opacity two pixels in from the top and from the left means no shadow margin is left
        // there.
        QCOMPARE(shot.pixelColor(p.window->width() / 2, 2).alpha(), 255);
        QCOMPARE(shot.pixelColor(2, p.window->height() / 2).alpha(), 255);

        p.activation->compositor = true;
        // Nothing announces the change, so the window must notice it by itself, and the test has
        // to wait.
        QTRY_VERIFY_WITH_TIMEOUT(p.window->isComposited(), test::waitLimitMs);
        // An empty mask means an uncut window. The top pixel that was opaque before is now
        // see-through, so the margin is back.
        QVERIFY(p.window->mask().isEmpty());
        QVERIFY(p.window->grab().toImage().pixelColor(p.window->width() / 2, 2).alpha() < 255);
    }

    void firstShowingIsCentredAndWritesNothingUntilMoved()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        // With no saved frame the window takes its default size, centred in the screen's available
        // area, which leaves out panels and docks.
        QCOMPARE(p.window->size(), QSize(500, 520));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(p.window->geometry().center(), screen.center());
        p.window->showOverlay(QStringLiteral("text"), {QStringLiteral("Default")}, 1234);
        QVERIFY(p.window->isVisible());
        QCOMPARE(p.activation->lastUserTime, 1234u);
        // Being placed and shown does not count as a move by the user.
        QVERIFY(!QFile::exists(f.preferences.windowStateFileURL()));
        // A move is written once the window comes to rest, a resize too.
        p.window->move(30, 40);
        // This second move comes before the first has been written. The file is still absent right
        // after it, and the value waited for is the last one, 40, not 30.
        p.window->move(40, 50);
        QVERIFY(!QFile::exists(f.preferences.windowStateFileURL()));
        QTRY_COMPARE_WITH_TIMEOUT(f.windowStateJson().value("mainWindowX").toDouble(), 40.0, test::waitLimitMs);
        QJsonObject saved = f.windowStateJson();
        QCOMPARE(saved.value("mainWindowY").toDouble(), 50.0);
        // A move stores the position alone, so the width stays absent until the window is resized.
        QVERIFY(!saved.contains("mainWindowWidth"));
        p.window->resize(420, 560);
        QTRY_COMPARE_WITH_TIMEOUT(f.windowStateJson().value("mainWindowWidth").toDouble(), 420.0, test::waitLimitMs);
        QCOMPARE(f.windowStateJson().value("mainWindowHeight").toDouble(), 560.0);
        // Hidden before it came to rest, the window writes its frame at once.
        p.window->move(60, 70);
        p.window->hideOverlay();
        QCOMPARE(f.windowStateJson().value("mainWindowX").toDouble(), 60.0);
    }

    // The saved frame as restored: inside the screen's available area
    // whatever screen the frame was saved on.
    void savedFrame_data()
    {
        QTest::addColumn<QRectF>("saved");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("position"); // (-1, -1): centred
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The expected positions below are worked out from width and height alone, so they hold
        // for an available area that starts at 0, 0.
        const int w = area.width(), h = area.height();
        const QPoint centred(-1, -1);
        QTest::newRow("saved") << QRectF(100, 120, 450, 400) << QSize(450, 400) << QPoint(100, 120);
        // Both sides zero means that no size was saved, so the default 500 x 520 is used while the
        // position is kept.
        QTest::newRow("size 0 x 0") << QRectF(100, 60, 0, 0) << QSize(500, 520) << QPoint(100, 60);
        // An origin of exactly 0, 0 is read as no saved position: the window is centred but keeps
        // its saved size.
        QTest::newRow("origin 0, 0") << QRectF(0, 0, 450, 600) << QSize(450, 600) << centred;
        // A single zero side is not read as a missing size. It is raised to the minimum, so 400 x
        // 0 becomes 400 x 330.
        QTest::newRow("one side 0") << QRectF(100, 120, 400, 0) << QSize(400, 330) << QPoint(100, 120);
        QTest::newRow("off the left edge") << QRectF(-300, 100, 450, 400) << QSize(450, 400) << QPoint(0, 100);
        // On an area 1920 wide the frame starts at 1820 and would end at 2270, so it is moved left
        // to 1470 with its size unchanged.
        QTest::newRow("off the right edge") << QRectF(w - 100, 100, 450, 400) << QSize(450, 400)
                                            << QPoint(w - 450, 100);
        QTest::newRow("off the bottom edge") << QRectF(100, h - 100, 450, 400) << QSize(450, 400)
                                             << QPoint(100, h - 400);
        // Both axes are pulled back at once: on 1920 x 1080 a frame at 3620, 1880 lands at 1470,
        // 680.
        QTest::newRow("on a screen that has gone") << QRectF(w + 1700, h + 800, 450, 400) << QSize(450, 400)
                                                   << QPoint(w - 450, h - 400);
        // 900 x 900 is held to 550 x 700, and to the screen's height.
        const int height = std::min(700, h);
        // With 1080 available, the height is 700 and y stays at 120. With 768 available, only 68
        // is left above a 700 high window, so y becomes 68.
        QTest::newRow("larger than the screen") << QRectF(100, 120, 900, 900) << QSize(550, height)
                                                << QPoint(100, std::min(120, h - height));
    }
    void savedFrame()
    {
        QFETCH(QRectF, saved);
        QFETCH(QSize, size);
        QFETCH(QPoint, position);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        OverlayFixture f;
        saveFrame(f, saved.x(), saved.y(), saved.width(), saved.height());
        Panel p = makePanel(f);
        QCOMPARE(p.window->size(), size);
        if (position == QPoint(-1, -1))
            QCOMPARE(p.window->geometry().center(), screen.center());
        else
            QCOMPARE(p.window->pos(), position);
        QVERIFY(screen.contains(p.window->geometry()));
        p.window->showOverlay(QStringLiteral("x"), {});
        // The small move makes the window write its state, so the check that the other windows'
        // fields survive is made on a file the overlay has rewritten.
        p.window->move(p.window->pos() + QPoint(5, 5));
        QTRY_COMPARE_WITH_TIMEOUT(f.windowStateJson().value("mainWindowX").toDouble(), double(p.window->x()), test::waitLimitMs);
        const QJsonObject file = f.windowStateJson();
        QCOMPARE(file.value("settingsWindowX").toDouble(), 7.0);
        QCOMPARE(file.value("browserWindowWidth").toDouble(), 640.0);
        QCOMPARE(file.value("mainWindowX").toDouble(), double(p.window->x()));
    }

    // What stays constant is the height above the minimum. The saved 400 is 70 over the first
    // minimum of 330, so Grammar's 510 gives 580. The row for a missing Anki adds 80, giving 660,
    // and going back to Basic with Anki connected returns to 330 + 70 = 400. The top edge stays at
    // 100 at both ends of this.
    void minimumHeightGrowsAndShrinksWithTheTopEdgeFixed()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        saveFrame(f, 100, 100, 450, 400);
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("Satz"), {QStringLiteral("Default")});
        QCOMPARE(p.window->minimumWindowSize(), QSize(360, 330));
        QCOMPARE(p.window->height(), 400);
        p.window->editorState()->chooseCardType(QStringLiteral("Grammar"));
        QCOMPARE(p.window->minimumWindowSize().height(), 510);
        QCOMPARE(p.window->height(), 580);
        QCOMPARE(p.window->y(), 100);
        // A height the window chose for itself is saved like one set by the user, so the file now
        // holds 580 instead of 400.
        QTRY_COMPARE_WITH_TIMEOUT(f.windowStateJson().value("mainWindowHeight").toDouble(), 580.0, test::waitLimitMs);
        f.coordinator.setStatus(QStringLiteral("Anki is not running"));
        QCOMPARE(p.window->height(), 660);
        f.coordinator.setStatus(QStringLiteral("Connected"));
        p.window->editorState()->chooseCardType(QStringLiteral("Basic"));
        QCOMPARE(p.window->height(), 400);
        QCOMPARE(p.window->minimumWindowSize().height(), 330);
        QCOMPARE(p.window->y(), 100);

        // The user's limits: per side within the minimum and 550 x 700.
        p.window->resize(200, 900);
        QCOMPARE(p.window->size(), QSize(360, 700));
        p.window->resize(600, 100);
        QCOMPARE(p.window->size(), QSize(550, 330));
    }

    void firstMinimumIgnoresStatusAndSignInRows()
    {
        OverlayFixture f;
        // The field is set directly because no window is listening yet. The overlay then starts
        // with a status row to show.
        f.coordinator.status = QStringLiteral("Checking...");
        saveFrame(f, 100, 100, 450, 340);
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("x"), {});
        // The status row lifts the minimum by 80, from 330 to 410. The saved 340 was first
        // measured against 330, which left 10 to spare. Had it been measured against 410, it would
        // have been raised to 410 with nothing to spare, and the next check would fail.
        QCOMPARE(p.window->minimumWindowSize().height(), 410);
        QCOMPARE(p.window->height(), 420);   // the extra 10 above the old minimum stays
    }

    void dragMovesByTheBackgroundButNotInText()
    {
        OverlayFixture f;
        saveFrame(f, 100, 100, 450, 560);
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("some text"), {QStringLiteral("Default")});
        auto* title = p.window->findChild<QWidget*>(QStringLiteral("editorHeader"));
        QVERIFY(title);
        const QPoint start(30, 25);
        // A tap, or a press that barely moves, leaves the window where it is.
        QTest::mousePress(title, Qt::LeftButton, {}, start);
        // One pixel each way is too little to count as a drag.
        QTest::mouseMove(title, start + QPoint(1, 1));
        QTest::mouseRelease(title, Qt::LeftButton, {}, start + QPoint(1, 1));
        QCOMPARE(p.window->pos(), QPoint(100, 100));
        // No button is down here, so this far larger move must not carry on from the press that
        // has already ended.
        QTest::mouseMove(title, start + QPoint(30, 40));
        QCOMPARE(p.window->pos(), QPoint(100, 100));
        QTest::mousePress(title, Qt::LeftButton, {}, start);
        // The pointer goes from 30, 25 to 60, 65 within the header. That shift of 30, 40 takes the
        // window from 100, 100 to 130, 140, and the release must not shift it again.
        QTest::mouseMove(title, start + QPoint(30, 40));
        QTest::mouseRelease(title, Qt::LeftButton, {}, start + QPoint(30, 40));
        QCOMPARE(p.window->pos(), QPoint(130, 140));
        QTRY_COMPARE_WITH_TIMEOUT(f.windowStateJson().value("mainWindowY").toDouble(), 140.0, test::waitLimitMs);

        auto* editor = p.window->findChild<FocusAwareTextEditor*>(QStringLiteral("questionEditor"));
        QVERIFY(editor);
        // A scrolling text widget gets its mouse events on its viewport, so the gesture is sent
        // there. It covers 55 pixels, enough to move the window had it begun on the background.
        QTest::mousePress(editor->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseMove(editor->viewport(), QPoint(60, 8));
        QTest::mouseRelease(editor->viewport(), Qt::LeftButton, {}, QPoint(60, 8));
        QCOMPARE(p.window->pos(), QPoint(130, 140));
    }

    // A row sets the key's place, scanCode, against its letter, key. The log text matters as much
    // as the resulting type, because it tells which of the two was used, or why a type was
    // refused.
    void cardTypeKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("logged");
        // The place is that of b while the letter is X, so the place alone must lead to Basic.
        QTest::newRow("by key") << "Cloze" << quint32(keyAB05) << int(Qt::Key_X) << "Basic" << "Alt+b detected - switching";
        // Here the two disagree: the place says c and the letter says B. The place wins, giving
        // Cloze.
        QTest::newRow("key wins over letter") << "Basic" << quint32(keyAB03) << int(Qt::Key_B) << "Cloze" << "Alt+c detected";
        // Scan code 0 matches no place in the table, so the letter decides. The next row does the
        // same with 99, a code the keyboard does not list.
        QTest::newRow("by letter") << "Basic" << quint32(0) << int(Qt::Key_R) << "Basic (and reversed)"
                                   << "Alt+r detected via characters";
        QTest::newRow("unknown key code, letter") << "Cloze" << quint32(99) << int(Qt::Key_B) << "Basic" << "via characters";
        // A type the deck cannot offer leaves the current one standing. Both roads are covered, by
        // place here and by letter in the next row.
        QTest::newRow("occlusion refused") << "Basic" << quint32(keyAD08) << int(Qt::Key_I) << "Basic"
                                           << "Alt+i ignored - Image Occlusion not available for deck 'Default'";
        QTest::newRow("vocabulary refused") << "Basic" << quint32(0) << int(Qt::Key_V) << "Basic"
                                            << "Alt+v ignored via characters - Vocabulary not available";
    }
    void cardTypeKeys()
    {
        QFETCH(QString, start);
        QFETCH(quint32, scanCode);
        QFETCH(int, key);
        QFETCH(QString, expected);
        QFETCH(QString, logged);
        OverlayFixture f;
        // The starting type goes into the stored preferences before the window is built, since
        // that is where the first card gets it.
        f.setPreferences([&](auto& p) { p.cardType = start; });
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        test::LogCapture log;
        auto* editor = p.window->findChild<FocusAwareTextEditor*>(QStringLiteral("questionEditor"));
        // The key must be reported as handled in the refused rows too. If it were passed on, its
        // letter could end up in the question text, which is compared at the end.
        QVERIFY(sendKey(editor, key, Qt::AltModifier, scanCode));
        // Work the key has queued gets its turn before the card type and the log are read.
        QVERIFY(test::settleQueued());
        QCOMPARE(p.window->viewModel()->cardType(), expected);
        QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        QCOMPARE(p.window->viewModel()->frontText(), QStringLiteral("text"));
    }

    void editorKeys()
    {
        OverlayFixture f;
        f.coordinator.status = QStringLiteral("Checking...");
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("text"), {QStringLiteral("Default")});
        auto* editor = p.window->findChild<FocusAwareTextEditor*>(QStringLiteral("questionEditor"));
        QVERIFY(sendKey(editor, Qt::Key_Comma, Qt::ControlModifier, 0, QStringLiteral(",")));
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.count(QStringLiteral("openSettings")), 1, test::waitLimitMs);
        editor = p.window->findChild<FocusAwareTextEditor*>(QStringLiteral("questionEditor"));
        // The result is not checked here. Had this key saved the card, the count of saves further
        // down would be 2.
        sendKey(editor, Qt::Key_Return, Qt::ControlModifier);   // disabled while Anki is not connected
        f.coordinator.setStatus(QStringLiteral("Connected"));
        // The keypad's Enter is a key of its own in Qt and carries the keypad modifier, so it is
        // tested apart from Return.
        sendKey(editor, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.saves.size(), 1, test::waitLimitMs);
        // Gives a surplus save time to turn up; the wait above stops as soon as the first one is
        // seen.
        QVERIFY(test::settleQueued());
        QCOMPARE(f.coordinator.saves.size(), 1);
        QVERIFY(sendKey(editor, Qt::Key_Escape, Qt::NoModifier));
        // The fake coordinator only records the request and hides nothing, so the editor is still
        // there for its text to be read.
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 1);
        QCOMPARE(editor->toPlainText(), QStringLiteral("text"));
    }

    void showingWithoutTextOrDecks()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        p.window->showOverlay(std::nullopt, {});
        // No text gives an empty question, and an empty deck list is replaced by the single deck
        // Default, which is also selected.
        QCOMPARE(p.window->viewModel()->frontText(), QString());
        QCOMPARE(p.window->selectedDeck(), std::optional<QString>(QStringLiteral("Default")));
        QCOMPARE(p.window->editorState()->availableDecks(), QStringList{QStringLiteral("Default")});
        QCOMPARE(p.activation->activations, 1);
    }

    void contentOperationsTouchOnlyTheShownCard()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("first"), {QStringLiteral("A"), QStringLiteral("B")});
        // Held through QPointer because this card is deleted later in the test; the pointer then
        // turns null and does not dangle.
        QPointer<OverlayViewModel> first = p.window->viewModel();
        p.window->editorState()->chooseDeck(QStringLiteral("B"));
        QCOMPARE(p.window->selectedDeck(), std::optional<QString>(QStringLiteral("B")));
        // With no card named, the content goes to the one being shown. Both reset flags must be
        // raised, since both texts have been replaced.
        p.window->updateContent(QStringLiteral("Q"), QStringLiteral("A"));
        QCOMPARE(first->frontText(), QStringLiteral("Q"));
        QVERIFY(first->shouldResetFrontCursor() && first->shouldResetBackCursor());
        p.window->markAIGenerated(true);
        QVERIFY(first->hasAIGenerated());
        // Outside the guided walkthrough a generated card does not count for the tour. The same
        // call is made again below with the walkthrough on, and then it does.
        QVERIFY(!f.onboarding.hasCompletedGeneration());

        p.window->showOverlay(QStringLiteral("second"), {QStringLiteral("A")});
        // The old card is not gone at once but through the event loop, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!first, test::waitLimitMs);   // the earlier card is gone with its editor
        OverlayViewModel* second = p.window->viewModel();
        // The last argument names the card the content was made for. This address belongs to no
        // object and may only be compared, never followed. As it differs from the shown card, the
        // text is dropped.
        p.window->updateContent(QStringLiteral("late"), QStringLiteral("late"), reinterpret_cast<OverlayViewModel*>(0x1));
        QCOMPARE(second->frontText(), QStringLiteral("second"));
        QVERIFY(!f.onboarding.currentPopupStep());
        f.onboarding.setIsInGuidedWalkthrough(true);
        p.window->markAIGenerated(true, second);
        QVERIFY(f.onboarding.hasCompletedGeneration());
        QCOMPARE(f.onboarding.currentPopupStep(), std::optional<PopupStep>(PopupStep::generatePrompt));

        // A picture and a sound are attached so that hiding has something to clear.
        second->setSelectedImageData(QByteArray("x"));
        second->setGrammarAudioFilename(QStringLiteral("a.mp3"));
        p.window->hideOverlay();
        QVERIFY(!p.window->isVisible());
        QVERIFY(!p.window->viewModel());
        // The window has already let go of this card, yet the plain pointer is still read here and
        // below. No events are processed in between; a wait added after hideOverlay could let the
        // card be deleted first.
        QVERIFY(!second->selectedImageData() && !second->grammarAudioFilename());
        // With no card shown, both calls must do nothing: the old card keeps its text and the
        // window stays hidden.
        p.window->updateContent(QStringLiteral("after"), QStringLiteral("hide"));
        p.window->markAIGenerated(true);
        QCOMPARE(second->frontText(), QStringLiteral("second"));
        QVERIFY(!p.window->isVisible());
        // The chosen deck outlives the card.
        QCOMPARE(p.window->selectedDeck(), std::optional<QString>(QStringLiteral("A")));
    }

    // An image-occlusion run reports to the card shown when it started, and
    // only while that card is still shown.
    void occlusionRunReportsOnlyToItsCard_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("still shown") << "nothing";
        QTest::newRow("new card") << "new card";
        QTest::newRow("closed") << "closed";
    }
    void occlusionRunReportsOnlyToItsCard()
    {
        QFETCH(QString, meanwhile);
        OverlayFixture f;
        Panel p = makePanel(f);
        p.window->showOverlay(QStringLiteral("diagram"), {QStringLiteral("Default")});
        QPointer<OverlayViewModel> first = p.window->viewModel();
        int dismissed = 0;
        // The callback stands for closing the overlay, so the counter shows whether the run's
        // request was passed on.
        OverlayOcclusionRun run(*p.window, [&dismissed] { ++dismissed; });
        run.showImageOcclusionState(true, std::nullopt);
        QVERIFY(first->isGenerating());
        if (meanwhile == QStringLiteral("new card"))
            p.window->showOverlay(QStringLiteral("next"), {QStringLiteral("Default")});
        else if (meanwhile == QStringLiteral("closed"))
            p.window->hideOverlay();
        // Null in the closed case. In the new card case it is a different object from first and
        // gets text of its own, so a change made by the late report would show.
        OverlayViewModel* shownNow = p.window->viewModel();
        if (shownNow && shownNow != first)
            shownNow->setFrontText(QStringLiteral("typed"));

        // The run ends with an error and then asks to close the overlay, both after the card may
        // have been replaced or closed.
        run.showImageOcclusionState(false, QStringLiteral("Failed to process image: boom"));
        run.dismissOverlay();
        // The card that started the run is still up, so it shows the error, stops generating and
        // lets the one request to close through.
        if (meanwhile == QStringLiteral("nothing")) {
            QCOMPARE(first->aiError(), std::optional<QString>(QStringLiteral("Failed to process image: boom")));
            QVERIFY(!first->isGenerating());
            QCOMPARE(dismissed, 1);
            return;
        }
        // In the other two cases the request is swallowed. A new card must also show no trace of
        // the run: no error, no generating state, and its typed text intact.
        QCOMPARE(dismissed, 0);
        if (shownNow) {
            QVERIFY(!shownNow->isGenerating());
            QCOMPARE(shownNow->aiError(), std::optional<QString>());
            QCOMPARE(shownNow->frontText(), QStringLiteral("typed"));
        }
    }

    void imageOcclusionCheckOnEveryShowing()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        // Set before showing, because the showing is what asks. The answer comes later, so the
        // flag is polled.
        f.coordinator.imageOcclusion = true;
        p.window->showOverlay(QStringLiteral("x"), {});
        QTRY_VERIFY_WITH_TIMEOUT(p.window->imageOcclusionAvailable(), test::waitLimitMs);
        QVERIFY(p.window->editorState()->availableCardTypes(QStringLiteral("Default")).contains("Image Occlusion"));
        // The second showing has to ask again. If the first answer were kept, the flag would stay
        // true and the wait would run out.
        f.coordinator.imageOcclusion = false;
        p.window->showOverlay(QStringLiteral("x"), {});
        QTRY_VERIFY_WITH_TIMEOUT(!p.window->imageOcclusionAvailable(), test::waitLimitMs);
    }

    void aSaveOfAReplacedCardNeverClosesTheNewOne()
    {
        OverlayFixture f;
        Panel p = makePanel(f);
        // Holds the first card's save at the gate, so that the card can be replaced while the save
        // is under way.
        f.coordinator.saveGate.closed = true;
        p.window->showOverlay(QStringLiteral("first"), {});
        p.window->editorState()->createCard();
        p.window->showOverlay(QStringLiteral("second"), {});
        QPointer<OverlayEditorState> second = p.window->editorState();
        // The first save now succeeds, but its card is no longer shown. The new card must neither
        // look busy nor take over a status message.
        f.coordinator.saveGate.open();
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.saves.size(), 1, test::waitLimitMs);
        QVERIFY(!second->isCreating());
        QVERIFY(!second->statusMessage());
        // The new card's own save closes it, once.
        second->createCard();
        // The gate is open now, so this save runs through. Had the first card's save asked for
        // closing as well, the count would reach 2; the queue is drained before the final check so
        // that a late request is seen.
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.count(QStringLiteral("dismissOverlay")), 1, test::waitLimitMs);
        QVERIFY(test::settleQueued());
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 1);
    }
};

CARDORA_TEST(OverlayWindowTest)

} // namespace cardora

#include "OverlayWindowTest.moc"
