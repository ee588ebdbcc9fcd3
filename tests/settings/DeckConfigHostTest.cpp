/*
 * Checks that the deck editor and the example card picker keep, pass on and drop a user's unsaved
 * choices correctly while living inside the settings window. Each test builds a fixture with a
 * stub Anki, a settings model and a view, shows the window, then clicks and types as a user would.
 * Ticks in the picker flow into the editor's view model, and the Save button carries them on to
 * the preferences. The window must be active before keys are sent, and since loads and closing
 * layers finish later, the tests wait for them with a time limit.
 */
#include "SettingsFixture.h"
#include "SettingsTestCase.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "deck_config/DeckConfigDetailView.h"
#include "deck_config/NoteRowView.h"
#include "deck_config/PickExampleCardsModal.h"
#include "settings/DeckConfigViews.h"
#include "settings/SettingsModalLayer.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

// The settings window's content with the editor and the picker the app
// hosts in it, over a stub Anki holding a deck of two notes.
struct StubAnki {
    // Held in a base of its own so that it is built before SettingsModelFixture, whose constructor
    // needs the stub's URL. Bases are built in the order they are listed, and before any member.
    StubAnkiConnect stub;
};

struct HostFixture : StubAnki, SettingsModelFixture {
    // Counts the calls of the close callback given to the view, so a test can tell closing a layer
    // from closing the window.
    int windowCloses = 0;
    std::unique_ptr<SettingsView> view;
    // Note ids handed out by the stub, compared later with the picked ids.
    qint64 perro = 0;
    qint64 gato = 0;

    HostFixture()
        : SettingsModelFixture(stub.url())
    {
        stub.addDeck(QStringLiteral("Spanish"));
        perro = stub.addNote(QStringLiteral("Spanish"), QStringLiteral("Basic"),
                             {{QStringLiteral("Front"), QStringLiteral("perro")}, {QStringLiteral("Back"), QStringLiteral("dog")}});
        gato = stub.addNote(QStringLiteral("Spanish"), QStringLiteral("Basic"),
                            {{QStringLiteral("Front"), QStringLiteral("gato")}, {QStringLiteral("Back"), QStringLiteral("cat")}});
        // The editor and picker views are filled in before the view is built, because its
        // constructor takes them.
        SettingsEmbeddedViews views;
        addDeckConfigViews(views, onboarding, preferences, anki);
        view = std::make_unique<SettingsView>(model, views, [this] { ++windowCloses; });
        model.setSelectedCategory(SettingsCategory::deckConfiguration);
    }
    // The view goes first, while the model and the stub it works with still exist in the bases.
    ~HostFixture() { view.reset(); }

    // False if the window does not become active within the limit. Tests that send keys need this,
    // as they go through the application's focus widget.
    bool showActive()
    {
        view->show();
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get(), waitLimitMs);
    }
    // Looked up afresh on each call and null while no editor layer exists, so a test can wait on
    // it to see the editor go.
    DeckConfigDetailView* editor() const
    {
        return view->deckEditorLayer() ? view->deckEditorLayer()->findChild<DeckConfigDetailView*>() : nullptr;
    }
    PickExampleCardsModal* picker() const
    {
        return view->cardPickerLayer() ? view->cardPickerLayer()->findChild<PickExampleCardsModal*>() : nullptr;
    }
    // Configure on the deck, then "Pick Example Cards" once its notes are in.
    void openPicker()
    {
        model.selectDeckForConfiguration(QStringLiteral("Spanish"));
        QVERIFY(editor());
        QTest::mouseClick(editor()->pickCardsButton(), Qt::LeftButton);
        QVERIFY(picker());
        // The notes arrive from the stub after the picker opens, so its rows are waited for before
        // a test may tick one.
        QTRY_COMPARE_WITH_TIMEOUT(picker()->rows().size(), 2, waitLimitMs);
    }
    // The row must already be loaded, since at() needs a valid index. Row 0 is perro and row 1 is
    // gato.
    void tick(int row) { QTest::mouseClick(picker()->rows().at(row)->checkbox(), Qt::LeftButton); }
    // Sent to whatever holds the focus, not to the view, so the shortcut is tried from where the
    // last click left the user.
    void pressCtrlComma() { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier); }
};

} // namespace

class DeckConfigHostTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    // The window shown again (the user came back from another program)
    // reloads the deck list; the open editor keeps what was typed and picked.
    void showingTheWindowAgainKeepsTheWorkingCopy_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("a typed prompt") << false;
        QTest::newRow("a typed prompt and a picked note") << true;
    }
    void showingTheWindowAgainKeepsTheWorkingCopy()
    {
        QFETCH(bool, pick);
        HostFixture f;
        QVERIFY(f.showActive());
        // The load started by the first showing must end here, or the wait after the second
        // showing could be watching the wrong load.
        QTRY_COMPARE_WITH_TIMEOUT(SettingsViewModel::runningDeckLoads(), 0, waitLimitMs);
        f.model.selectDeckForConfiguration(QStringLiteral("Spanish"));
        // Turns null if the editor is destroyed, so the comparison after reshowing fails for a
        // rebuilt editor as well as for a missing one.
        QPointer<DeckConfigDetailView> editor = f.editor();
        QVERIFY(editor);
        editor->viewModel().setPrompt(QStringLiteral("animals"));
        if (pick) {
            QTest::mouseClick(editor->pickCardsButton(), Qt::LeftButton);
            QVERIFY(f.picker());
            QTRY_COMPARE_WITH_TIMEOUT(f.picker()->rows().size(), 2, waitLimitMs);
            f.tick(0);
            QTest::mouseClick(f.picker()->closeButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!f.picker(), waitLimitMs);
        }

        f.view->hide();
        QVERIFY(f.showActive());
        QTRY_COMPARE_WITH_TIMEOUT(SettingsViewModel::runningDeckLoads(), 0, waitLimitMs);
        QCOMPARE(f.editor(), editor.data());
        QCOMPARE(editor->viewModel().prompt(), QStringLiteral("animals"));
        // Without a pick the ids are nullopt, which is not the same as an empty list.
        const std::optional<QList<qint64>> picked = pick ? std::optional(QList<qint64>{f.perro}) : std::nullopt;
        QCOMPARE(editor->viewModel().sampleNoteIds(), picked);

        // Saving shows that the working copy was still whole: the prompt, the ids and one sample
        // card for the one picked note reach the preferences.
        QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
        const std::optional<DeckConfiguration> stored = f.preferences.getDeckConfiguration(QStringLiteral("Spanish"));
        QVERIFY(stored);
        QCOMPARE(stored->prompt, QStringLiteral("animals"));
        QCOMPARE(stored->sampleNoteIds, picked);
        QCOMPARE(stored->sampleCards.size(), pick ? 1 : 0);
    }

    // Refresh reloads the notes and ticks what the window keeps: the picks
    // made since the picker opened, which the next tick adds to.
    void refreshKeepsTheTicksMadeSinceOpening()
    {
        HostFixture f;
        QVERIFY(f.showActive());
        f.openPicker();
        f.tick(0);
        // The tick reaches the editor's view model at once, before the picker closes or anything
        // is saved.
        QCOMPARE(f.editor()->viewModel().sampleNoteIds(), std::optional(QList<qint64>{f.perro}));

        QTest::mouseClick(f.picker()->refreshButton(), Qt::LeftButton);
        // The loading flag is waited for first, because the old rows already number two and the
        // count alone could pass before the reload ends.
        QTRY_VERIFY_WITH_TIMEOUT(!f.picker()->viewModel().isLoading(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.picker()->rows().size(), 2, waitLimitMs);
        QCOMPARE(f.picker()->viewModel().selected(), QList<qint64>{f.perro});
        QVERIFY(f.picker()->rows().at(0)->isSelected());

        // Adds to the kept pick in order: perro alone becomes perro, then gato. Had the refresh
        // dropped the pick, only gato would be left.
        f.tick(1);
        QCOMPARE(f.editor()->viewModel().sampleNoteIds(), std::optional(QList<qint64>{f.perro, f.gato}));
        QCOMPARE(f.editor()->rows().size(), 2);
    }

    // Ctrl+"," after a tick closes the picker only; the next one the
    // editor and the window.
    void ctrlCommaAfterATickClosesThePickerFirst()
    {
        HostFixture f;
        QVERIFY(f.showActive());
        f.openPicker();
        QPointer<DeckConfigDetailView> editor = f.editor();
        f.tick(0);
        // The click must have left the focus in the picker, otherwise the key press below would
        // test another part of the window.
        QVERIFY(f.picker()->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == f.picker());

        f.pressCtrlComma();
        QTRY_VERIFY_WITH_TIMEOUT(!f.picker(), waitLimitMs);
        QVERIFY(!f.model.showingCardPicker());
        QCOMPARE(f.editor(), editor.data());
        QCOMPARE(f.windowCloses, 0);
        QCOMPARE(editor->viewModel().sampleNoteIds(), std::optional(QList<qint64>{f.perro}));

        // With the picker gone, the same keys now reach the editor, and the close callback runs
        // exactly once.
        f.pressCtrlComma();
        QTRY_VERIFY_WITH_TIMEOUT(!f.editor(), waitLimitMs);
        QCOMPARE(f.windowCloses, 1);
        // Closing without Save stores nothing, although a note was picked.
        QVERIFY(!f.preferences.getDeckConfiguration(QStringLiteral("Spanish")));
    }

    // The picker goes with its editor, however the editor is closed: a
    // later Configure opens the editor alone.
    void closingTheEditorClosesItsPicker()
    {
        HostFixture f;
        QVERIFY(f.showActive());
        f.openPicker();
        // Closed through the model, with the picker still open, so no click or key in the picker
        // takes part.
        f.model.closeDeckEditor();
        QTRY_VERIFY_WITH_TIMEOUT(!f.editor(), waitLimitMs);
        QVERIFY(!f.model.showingCardPicker());
        QTRY_VERIFY_WITH_TIMEOUT(!f.picker(), waitLimitMs);
        // Had the model still held the picker as showing, this would bring it back along with the
        // editor.
        f.model.selectDeckForConfiguration(QStringLiteral("Spanish"));
        QVERIFY(f.editor());
        QVERIFY(!f.picker());
    }
};

CARDORA_TEST(DeckConfigHostTest)
#include "DeckConfigHostTest.moc"
