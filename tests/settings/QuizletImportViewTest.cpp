/*
 * Exercises the Quizlet import page against a stub AnkiConnect, from typed text to the notes that
 * arrive there. An import parses the text, asks Anki for the deck and the notes, and shows its
 * outcome in a status panel; after a success a timer empties the form, while a failure leaves the
 * form as it was. Tests that need the outcome await performImport(), and those that act in the
 * middle of a run call startImport() and hold back the stub's answer. Checks that something does
 * not happen later first let a timer of the same length run out.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "settings/SettingsViewModel.h"

#include "AsyncWait.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"

#include "anki/AnkiConnectService.h"
#include "anki/QuizletImportView.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/TabAwareTextEditor.h"
#include "controls/Theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace cardora;
using Kind = QuizletImportView::ImportStatus::Kind;
// addColumn and QFETCH pass the status through Qt's metatype system. The macro has to stand at
// global scope, outside the unnamed namespace, and before the first use of the type there.
Q_DECLARE_METATYPE(QuizletImportView::ImportStatus)

namespace {
// "-*-" parts a term from its definition and "-+-" parts the cards, giving dog/perro, cat/gato and
// bird/pájaro. The fixture's default text uses a tab between term and definition instead.
const QString kThreeCards = QStringLiteral("dog-*-perro-+-cat-*-gato-+-bird-*-pájaro");
// The success panel's stay, shortened so the tests need not wait 3 s.
constexpr int kResetDelayMs = 100;
// The same colour as QColor(31, 41, 55), the enabled import button's fill: 0x1F is 31, 0x29 is 41
// and 0x37 is 55.
const QColor kAccent(0x1F, 0x29, 0x37);

// For pages that never reach Anki.
struct NoAnki {
    // A request sent by mistake goes to this address and not to an Anki that happens to run on the
    // machine. Declare a NoAnki before the page that uses its client, so that the client is
    // destroyed last.
    AnkiConnectService client{QUrl(QStringLiteral("http://127.0.0.1:9"))};
};

// A page filled with a study set and a deck name, talking to a stub Anki.
struct Fixture {
    // The order of the members matters. The client needs the stub's address and the page needs the
    // client, so they are built in this order and destroyed in reverse. The tests also unpack a
    // fixture as [anki, client, view], which binds by position and stops compiling if a member is
    // added.
    test::StubAnkiConnect anki;
    AnkiConnectService client{anki.url()};
    QuizletImportView view{client};

    explicit Fixture(const QString& text = QStringLiteral("dog\tperro"), const QString& deck = QStringLiteral("Animals"))
    {
        prepare(view, text, deck);
    }
    // Static, so that tests which build a page of their own, to delete it early or to fill the
    // stub first, get the same short delay and the same form.
    static void prepare(QuizletImportView& view, const QString& text, const QString& deck)
    {
        view.setResetDelay(kResetDelayMs);
        view.setImportText(text);
        view.setDeckName(deck);
    }
};

QString statusTitle(QuizletImportView& view)
{
    return view.findChild<QLabel*>(QStringLiteral("statusTitle"))->text();
}
QString statusMessage(QuizletImportView& view)
{
    return view.findChild<QLabel*>(QStringLiteral("statusMessage"))->text();
}
bool panelShown(QuizletImportView& view)
{
    // Asks for the section's own hidden flag, because these pages are mostly never shown:
    // isVisible() would then be false whatever the state of the panel.
    return !view.findChild<QWidget*>(QStringLiteral("statusSection"))->isHidden();
}
ChromelessButton* importButton(QuizletImportView& view)
{
    return view.findChild<ChromelessButton*>(QStringLiteral("importButton"));
}

// Barrier for what a timer of ms would do: a precise timer of the same
// interval started now fires after every such timer started before it.
void passTimersOf(int ms)
{
    // Declared before the context, and so destroyed after it. If the wait below gives up, the
    // context goes first and takes the pending timer with it, so the lambda cannot write to a dead
    // variable.
    bool fired = false;
    QObject context;
    QTimer::singleShot(ms, Qt::PreciseTimer, &context, [&fired] { fired = true; });
    // The limit is added to the interval, so a long interval does not eat up the allowance for a
    // slow machine. On a timeout the macro returns from this helper alone: the test is marked as
    // failed, but its remaining lines still run.
    QTRY_VERIFY_WITH_TIMEOUT(fired, ms + test::waitLimitMs);
}
} // namespace

class QuizletImportViewTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void buttonNeedsTextAndDeck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("deck");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing") << "" << "" << false;
        QTest::newRow("text only") << "a-*-b" << "" << false;
        QTest::newRow("deck only") << "" << "Deck" << false;
        QTest::newRow("both") << "a-*-b" << "Deck" << true;
        // Neither value is trimmed before the check, so blanks enable the button. Blank text is
        // then turned down by the parser once the import starts.
        QTest::newRow("blank text and blank deck count as present") << "   " << " " << true;
    }
    void buttonNeedsTextAndDeck()
    {
        QFETCH(QString, text);
        QFETCH(QString, deck);
        QFETCH(bool, enabled);
        NoAnki none;
        QuizletImportView view(none.client);
        auto* editor = view.findChild<TabAwareTextEditor*>(QStringLiteral("importTextEditor"));
        auto* field = view.findChild<QLineEdit*>(QStringLiteral("deckNameField"));
        // Typed into the widgets instead of set on the page, so the path from each field to the
        // page's own values is tested too.
        QTest::keyClicks(editor, text);
        QTest::keyClicks(field, deck);
        QCOMPARE(view.importText(), text);
        QCOMPARE(view.deckName(), deck);
        QCOMPARE(view.canImport(), enabled);
        QCOMPARE(importButton(view)->isEnabled(), enabled);
        QCOMPARE(importButton(view)->fillColor(), enabled ? QColor(31, 41, 55) : QColor(0x8E, 0x8E, 0x93));
        QCOMPARE(importButton(view)->text(), QStringLiteral("Import Deck"));
        QVERIFY(!panelShown(view));
    }

    void tabMovesFocusToTheDeckName()
    {
        NoAnki none;
        QuizletImportView view(none.client);
        view.show();
        view.activateWindow();
        // Qt gives a widget keyboard focus only in the active window, so the focus checks below
        // would fail without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&view, test::waitLimitMs));
        auto* editor = view.findChild<TabAwareTextEditor*>(QStringLiteral("importTextEditor"));
        auto* field = view.findChild<QLineEdit*>(QStringLiteral("deckNameField"));
        auto* area = view.findChild<RoundedBox*>(QStringLiteral("editorArea"));
        QCOMPARE(area->strokeWidth(), 1.0);
        editor->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(view.textEditorFocused(), test::waitLimitMs);
        // The focused editor is outlined in full blue, 2 wide.
        QCOMPARE(area->strokeWidth(), 2.0);
        QCOMPARE(area->strokeColor(), Theme::blue());
        QTest::keyClicks(editor, QStringLiteral("dog"));
        QTest::keyClick(editor, Qt::Key_Tab);
        // The Tab key moved the focus and left no tab character behind. Tabs can still be part of
        // the text when it is set as a whole, as the fixture does.
        QCOMPARE(view.importText(), QStringLiteral("dog"));
        // The page's own focus flags have to change within the key press, so they are read at
        // once; the widget's real focus gets time to follow.
        QVERIFY(view.deckNameFocused());
        QVERIFY(!view.textEditorFocused());
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), test::waitLimitMs);
        QCOMPARE(area->strokeWidth(), 1.0);
        QCOMPARE(area->strokeColor(), Theme::withOpacity(Theme::blue(), 0.3));
    }

    void cardTypeChoiceReachesAnki()
    {
        Fixture f;
        auto& [anki, client, view] = f;

        auto* basic = view.findChild<RoundedBox*>(QStringLiteral("cardTypeBasic"));
        auto* reversed = view.findChild<RoundedBox*>(QStringLiteral("cardTypeReversed"));
        QTest::mouseClick(reversed, Qt::LeftButton);
        // The reversed row is not a card type of its own: the type stays "Basic" and a separate
        // flag is set. The two are joined for Anki, where the note's model becomes "Basic (and
        // reversed card)".
        QCOMPARE(view.selectedCardType(), QStringLiteral("Basic"));
        QVERIFY(view.reverseCards());
        // Only the chosen row carries the accent.
        QCOMPARE(reversed->strokeColor(), kAccent);
        QCOMPARE(reversed->fill(), Theme::withOpacity(kAccent, 0.1));
        QCOMPARE(basic->strokeColor(), Theme::withOpacity(Theme::gray(), 0.2));
        QCOMPARE(basic->fill().alpha(), 0);
        test::await(view.performImport());
        QCOMPARE(anki.addedNotes().size(), 1);
        QCOMPARE(anki.addedNotes().last().model, QStringLiteral("Basic (and reversed card)"));

        // A new term, since a second "dog" could be refused as a duplicate. The deck name is not
        // set again: it still stands because the first run's delayed reset has not come yet.
        view.setImportText(QStringLiteral("cat\tgato"));
        QTest::mouseClick(view.findChild<QWidget*>(QStringLiteral("cardTypeBasic")), Qt::LeftButton);
        QVERIFY(!view.reverseCards());
        QCOMPARE(basic->strokeColor(), kAccent);
        QCOMPARE(reversed->fill().alpha(), 0);
        test::await(view.performImport());
        QCOMPARE(anki.addedNotes().size(), 2);
        QCOMPARE(anki.addedNotes().last().model, QStringLiteral("Basic"));
        QCOMPARE(anki.addedNotes().last().tags, QStringList{QStringLiteral("quizlet-import")});
    }

    void parseFailureNeverContactsAnki()
    {
        test::LogCapture log;
        // Blank text passes canImport(), so the failure has to come from the parser and not from a
        // disabled form.
        Fixture f(QStringLiteral("   "));
        auto& [anki, client, view] = f;
        QVERIFY(view.canImport());
        test::await(view.performImport());
        QCOMPARE(view.importStatus().kind, Kind::error);
        QVERIFY(panelShown(view));
        QCOMPARE(statusTitle(view), QStringLiteral("Import failed"));
        QCOMPARE(statusMessage(view), QStringLiteral("Please paste your Quizlet export text"));
        // The text is parsed before any request, so a text that cannot be read leaves no empty
        // deck in Anki.
        QCOMPARE(anki.server().requestCount(), 0);
        QVERIFY(log.contains(QStringLiteral("❌ Parse error: emptyInput")));
    }

    void unreachableAnkiKeepsTheForm()
    {
        Fixture f(kThreeCards);
        auto& [anki, client, view] = f;
        // Stopped after the client took its address, so the client calls a port that no longer
        // answers.
        anki.server().stopListening();
        view.selectCardType(QStringLiteral("Basic (and reversed)"));
        test::await(view.performImport());
        QCOMPARE(statusTitle(view), QStringLiteral("Import failed"));
        QCOMPARE(statusMessage(view), QStringLiteral("Failed to add cards to Anki. Is AnkiConnect running?"));
        // Waits out the reset delay: had the failure started the reset too, the form would be
        // empty by now.
        passTimersOf(kResetDelayMs);
        QCOMPARE(view.importText(), kThreeCards);
        QCOMPARE(view.deckName(), QStringLiteral("Animals"));
        QVERIFY(view.reverseCards());
        QCOMPARE(view.importStatus().kind, Kind::error);
        QVERIFY(view.canImport());
    }

    void successShowsTheCountThenEmptiesTheForm()
    {
        test::LogCapture log;
        Fixture f(kThreeCards);
        auto& [anki, client, view] = f;
        // Chosen so that the reset has something to undo: the checks at the end expect the plain
        // "Basic" choice again.
        view.selectCardType(QStringLiteral("Basic (and reversed)"));
        test::await(view.performImport());
        QCOMPARE(view.importStatus(), QuizletImportView::ImportStatus::success(3, 3));
        QCOMPARE(statusTitle(view), QStringLiteral("Successfully imported 3 cards!"));
        QVERIFY(log.contains(QStringLiteral("📥 Parsed 3 cards, importing to deck 'Animals'...")));
        QCOMPARE(anki.addedNotes().size(), 3);
        // The test added no such deck to the stub, so it is there because the import created it.
        QVERIFY(anki.deckNames().contains(QStringLiteral("Animals")));

        QVERIFY(panelShown(view));
        // Idle marks the reset. The checks after it do not wait, so the form, the card type and
        // the button have to change in the same step as the status.
        QTRY_COMPARE_WITH_TIMEOUT(view.importStatus().kind, Kind::idle, test::waitLimitMs);
        QVERIFY(!panelShown(view));
        QCOMPARE(view.importText(), QString());
        // The editor and the deck field are read as well as the page's values, since an emptied
        // value with old text still on screen would mislead the user.
        QCOMPARE(view.findChild<TabAwareTextEditor*>(QStringLiteral("importTextEditor"))->text(), QString());
        QCOMPARE(view.deckName(), QString());
        QCOMPARE(view.findChild<QLineEdit*>(QStringLiteral("deckNameField"))->text(), QString());
        QCOMPARE(view.selectedCardType(), QStringLiteral("Basic"));
        QVERIFY(!view.reverseCards());
        QVERIFY(!importButton(view)->isEnabled());
    }

    // Notes Anki refuses (duplicates here) lower the count; a run that adds
    // none is a failure and keeps the form.
    void refusedNotesAreReported_data()
    {
        QTest::addColumn<int>("duplicates");
        // The kind travels as an int, so the enum needs no metatype declaration of its own.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("formKept");
        // One note for "dog" is already in the deck, so "cat" and "bird" are added: 2 of 3. A
        // partly successful run still counts as a success and empties the form.
        QTest::newRow("one of three refused") << 1 << int(Kind::success) << "Imported 2 of 3 cards" << false;
        QTest::newRow("all refused") << 3 << int(Kind::error) << "Import failed" << true;
    }
    void refusedNotesAreReported()
    {
        QFETCH(int, duplicates);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(bool, formKept);
        test::StubAnkiConnect anki;
        anki.addDeck(QStringLiteral("Animals"));
        const QStringList terms{QStringLiteral("dog"), QStringLiteral("cat"), QStringLiteral("bird")};
        // The notes put in first have "x" on the back, not the real translation, so a matching
        // front is enough for the stub to refuse a card.
        for (int i = 0; i < duplicates; ++i)
            anki.addNote(QStringLiteral("Animals"), QStringLiteral("Basic"),
                         {{QStringLiteral("Front"), terms.at(i)}, {QStringLiteral("Back"), QStringLiteral("x")}});
        AnkiConnectService client(anki.url());
        QuizletImportView view(client);
        Fixture::prepare(view, kThreeCards, QStringLiteral("Animals"));
        test::await(view.performImport());
        QCOMPARE(int(view.importStatus().kind), kind);
        QCOMPARE(statusTitle(view), title);
        QVERIFY(!statusMessage(view).isEmpty());
        // Lets a reset that was started run out before the form is read; it empties the form in
        // the first row and must not have been started in the second.
        passTimersOf(kResetDelayMs);
        QCOMPARE(view.importText().isEmpty(), !formKept);
        QCOMPARE(view.deckName().isEmpty(), !formKept);
    }

    void statusPanelFollowsTheState_data()
    {
        using Status = QuizletImportView::ImportStatus;
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::newRow("importing") << Status::importing() << "arrow.down.circle.fill" << Theme::blue()
                                   << "Importing..." << "";
        QTest::newRow("success") << Status::success(1, 1) << "checkmark.circle.fill" << Theme::green()
                                 << "Successfully imported 1 cards!" << "";
        // The message holds markup so that the test can tell literal display from rich text: the
        // label has to keep the tags as typed characters.
        QTest::newRow("error") << Status::error(QStringLiteral("<b>Bad</b> text")) << "exclamationmark.triangle.fill"
                               << Theme::red() << "Import failed" << "<b>Bad</b> text";
    }
    void statusPanelFollowsTheState()
    {
        QFETCH(QuizletImportView::ImportStatus, status);
        QFETCH(QString, symbol);
        QFETCH(QColor, colour);
        QFETCH(QString, title);
        QFETCH(QString, message);
        NoAnki none;
        QuizletImportView view(none.client);
        // Sets the state directly, so each look of the panel is tested without running an import.
        view.setImportStatus(status);
        QVERIFY(panelShown(view));
        QCOMPARE(view.findChild<SymbolLabel*>(QStringLiteral("statusSymbol"))->symbol(), symbol);
        QCOMPARE(view.findChild<SymbolLabel*>(QStringLiteral("statusSymbol"))->color(), colour);
        QCOMPARE(view.findChild<RoundedBox*>(QStringLiteral("statusPanel"))->fill(), Theme::withOpacity(colour, 0.1));
        QCOMPARE(statusTitle(view), title);
        QCOMPARE(view.findChild<QLabel*>(QStringLiteral("statusTitle"))->palette().color(QPalette::WindowText), colour);
        auto* messageLine = view.findChild<QLabel*>(QStringLiteral("statusMessage"));
        // Asked relative to the page, which is not shown here. An empty message has to hide its
        // line and not leave a blank one.
        QCOMPARE(messageLine->isVisibleTo(&view), !message.isEmpty());
        QCOMPARE(messageLine->text(), message);
        QCOMPARE(messageLine->textFormat(), Qt::PlainText);

        view.setImportStatus(QuizletImportView::ImportStatus::idle());
        QVERIFY(!panelShown(view));
    }

    void importingShowsProgressAndBlocksASecondStart()
    {
        Fixture f;
        auto& [anki, client, view] = f;
        // Has the shape of an AnkiConnect answer, a result and a null error, and is held so that
        // the import stays in its first request. The deck is added beforehand because this answer
        // takes the place of the stub's own.
        auto slow = test::StubResponse::json(QJsonObject{{"result", 1}, {"error", QJsonValue()}});
        slow.held = true;
        anki.addDeck(QStringLiteral("Animals"));
        anki.server().enqueue("POST", QStringLiteral("/"), slow);
        view.startImport();
        // Read without a wait: the status has to change inside startImport(), or a quick second
        // click could start another run.
        QCOMPARE(view.importStatus().kind, Kind::importing);
        QCOMPARE(statusTitle(view), QStringLiteral("Importing..."));
        QCOMPARE(importButton(view)->text(), QStringLiteral("Importing..."));
        QVERIFY(importButton(view)->isBusy());
        QVERIFY(!importButton(view)->isEnabled());
        // Makes sure the first run is waiting for Anki, so the second start falls in the middle of
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(anki.server().heldCount(), 1, test::waitLimitMs);
        view.startImport();
        QCOMPARE(anki.server().releaseHeld(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(view.importStatus().kind, Kind::success, test::waitLimitMs);
        // The ignored second start shows here: had it run as well, the stub would have counted two
        // createDeck actions.
        QCOMPARE(anki.actions().count(QStringLiteral("createDeck")), 1);
        QVERIFY(!importButton(view)->isBusy());
    }

    void pageClosedDuringImportIsLeftAlone()
    {
        test::StubAnkiConnect anki;
        auto slow = test::StubResponse::json(QJsonObject{{"result", 1}, {"error", QJsonValue()}});
        slow.held = true;
        anki.addDeck(QStringLiteral("Animals"));
        anki.server().enqueue("POST", QStringLiteral("/"), slow);
        // The client is declared outside the page and outlives it, so an import under way can go
        // on sending after the page is deleted.
        AnkiConnectService client(anki.url());
        auto* view = new QuizletImportView(client);
        Fixture::prepare(*view, QStringLiteral("dog\tperro"), QStringLiteral("Animals"));
        view->startImport();
        QPointer<QuizletImportView> guard(view);
        // The page is deleted only once its request has arrived; deleted earlier, the test would
        // not cover an answer that comes back to a missing page.
        QTRY_COMPARE_WITH_TIMEOUT(anki.server().heldCount(), 1, test::waitLimitMs);
        delete view;
        QCOMPARE(anki.server().releaseHeld(), 1);
        // The batch still completes in Anki; nothing touches the page.
        QTRY_COMPARE_WITH_TIMEOUT(anki.addedNotes().size(), 1, test::waitLimitMs);
        // Barrier: a later request's answer arrives after the import's last one.
        test::await(client.findNotes(QStringLiteral("deck:Animals")));
        QVERIFY(!guard);
    }

    void pageClosedBeforeTheResetIsLeftAlone()
    {
        test::StubAnkiConnect anki;
        AnkiConnectService client(anki.url());
        auto* view = new QuizletImportView(client);
        Fixture::prepare(*view, QStringLiteral("dog\tperro"), QStringLiteral("Animals"));
        test::await(view->performImport());
        QCOMPARE(view->importStatus().kind, Kind::success);
        delete view;
        // Runs the event loop past the moment the reset was due. There is nothing left to compare:
        // a timer that still reached the deleted page would use freed memory here.
        passTimersOf(kResetDelayMs);
    }

    void newImportIsNotResetByAnEarlierSuccess()
    {
        Fixture f;
        auto& view = f.view;
        // 3 × 100 = 300 ms, long enough for the second run to start and fail while the first reset
        // is still pending.
        view.setResetDelay(kResetDelayMs * 3);
        test::await(view.performImport());
        QCOMPARE(view.importStatus().kind, Kind::success);
        // The second run starts while the first one's reset is pending.
        view.setImportText(QStringLiteral("   "));
        view.setDeckName(QStringLiteral("Animals"));
        test::await(view.performImport());
        // Started after both runs, this timer of 300 ms ends later than the first run's reset
        // would have, so a reset that was not called off has happened by now.
        passTimersOf(kResetDelayMs * 3);
        // The failed second run keeps its message and its form.
        QCOMPARE(view.importStatus().kind, Kind::error);
        QCOMPARE(view.importText(), QStringLiteral("   "));
    }
};

CARDORA_TEST(QuizletImportViewTest)
#include "QuizletImportViewTest.moc"
