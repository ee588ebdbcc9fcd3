/*
 * Drives the deck editor and the example card picker together in one window and checks what passes
 * between them. Host plays the settings window: the editor asks for the picker, picks flow back
 * through applyPicked into a working configuration and from there into the open editor, and the
 * events list records saves and closings in the order they happen. The slots then check the
 * closing shortcut, the order of callbacks and that a ticked card ends up in the stored
 * configuration.
 */
#include "AsyncWait.h"
#include "DeckConfigFixture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectService.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "deck_config/NoteRowView.h"
#include "deck_config/OutlinedTextEditor.h"
#include "deck_config/PickExampleCardsModal.h"
#include "controls/FocusAwareTextEditor.h"

#include <QPointer>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The settings window's side of the hand-offs, as small as it gets: one
// window holding the editor and, over it, the picker; the configuration the
// picker works on; a refresh of the editor after every pick.
struct Host {
    // Both references are borrowed, so the fixture and the service must be declared before the
    // Host in a test and outlive it.
    EditorFixture& f;
    AnkiConnectService& anki;
    QWidget window;
    QPointer<DeckConfigDetailView> editor;
    QPointer<PickExampleCardsModal> picker;
    // Empty until openPicker runs; applyPicked dereferences it without a check.
    std::optional<DeckConfiguration> pickerConfiguration;
    QStringList events;

    Host(EditorFixture& fixture, AnkiConnectService& service) : f(fixture), anki(service) { window.resize(800, 700); }

    void openEditor(const QString& deck, const DeckConfiguration& configuration)
    {
        DeckConfigDetailViewModel::Callbacks callbacks;
        // Stores before discarding, and logs first, so "saved" marks the start of the save.
        callbacks.onSave = [this](const DeckConfiguration& c) {
            events << "saved";
            f.preferences.saveDeckConfiguration(c);
            discard(editor);
        };
        callbacks.onCancel = [this] {
            events << "editor closed";
            discard(editor);
        };
        callbacks.onClose = [this] { events << "window closed"; };
        // The deck name is captured by value because the callback runs long after openEditor has
        // returned.
        callbacks.onShowCardPicker = [this, deck](const DeckConfiguration& c) { openPicker(deck, c); };
        editor = new DeckConfigDetailView(deck, configuration, callbacks, f.onboarding, f.preferences, &window, &window);
        editor->setGeometry(100, 100, 600, 500);
        editor->show();
    }

    // Keeps its own copy of the configuration the editor hands over, since later picks are merged
    // into that copy and not into the stored one.
    void openPicker(const QString& deck, const DeckConfiguration& configuration)
    {
        pickerConfiguration = configuration;
        PickExampleCardsViewModel::Callbacks callbacks;
        callbacks.onSelectionChange = [this](const QList<qint64>& ids, const QList<SampleCard>& cards) {
            applyPicked(ids, cards);
        };
        callbacks.onSave = [this](const QList<qint64>& ids, const QList<SampleCard>& cards) { applyPicked(ids, cards); };
        callbacks.onClose = [this] {
            events << "picker closed";
            discard(picker);
        };
        picker = new PickExampleCardsModal(deck, configuration.sampleNoteIds.value_or(QList<qint64>()),
                                           DeckConfigDetailViewModel::manualSampleCardCount(configuration),
                                           configuration.sampleCards, callbacks, anki, &window);
        picker->setGeometry(50, 90, 700, 520);
        picker->show();
        picker->raise();
    }

    // Merges a pick into the result of the previous one, so a series of ticks builds up step by
    // step. The editor may already be discarded and deleted, in which case only the working copy
    // changes.
    void applyPicked(const QList<qint64>& ids, const QList<SampleCard>& cards)
    {
        pickerConfiguration = DeckConfigDetailViewModel::withPickedExamples(*pickerConfiguration, ids, cards);
        if (editor)
            editor->replaceConfiguration(*pickerConfiguration);
    }

    // The panels call this from inside their own callbacks, so the object is hidden at once but
    // deleted only when control is back in the event loop; a plain delete would destroy it while
    // its code is still running. Until then the QPointer stays set, and a second call is harmless.
    template <typename Panel>
    static void discard(QPointer<Panel>& panel)
    {
        if (!panel)
            return;
        panel->hide();
        panel->deleteLater();
    }
};

} // namespace

class DeckConfigHandOffTest : public QObject {
    Q_OBJECT
private slots:
    void init() { Animations::setInstant(true); }

    void pickSaveAndCtrlCommaInOrder()
    {
        EditorFixture f;
        StubAnkiConnect stub;
        stub.addDeck("Spanish");
        const qint64 perro = stub.addNote("Spanish", "Basic", {{"Front", "perro"}, {"Back", "dog"}});
        const qint64 gato = stub.addNote("Spanish", "Basic", {{"Front", "gato"}, {"Back", "cat"}});
        AnkiConnectService anki(stub.url());
        Host host(f, anki);
        DeckConfiguration configuration("Spanish");
        configuration.sampleCards = {typedCard("typed")};
        configuration.targetLanguage = "es";
        host.openEditor("Spanish", configuration);
        host.window.show();
        host.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host.window, waitLimitMs));

        // An edit that is not saved, made before the picker opens, so the later check can tell
        // whether a pick overwrites it.
        host.editor->viewModel().setPrompt("animals");
        QTest::mouseClick(host.editor->pickCardsButton(), Qt::LeftButton);
        QVERIFY(host.picker);
        // Neither panel puts up a window of its own (which would take the
        // activation, and Ctrl+"," with it, from the settings window).
        QTRY_COMPARE_WITH_TIMEOUT(host.picker->viewModel().isLoading(), false, waitLimitMs);
        // Other top-level widgets may exist as long as they are hidden; a visible one would mean a
        // panel opened as a separate window.
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            QVERIFY2(topLevel == &host.window || !topLevel->isVisible(), qPrintable(topLevel->objectName()));
        QCOMPARE(QApplication::activeWindow(), &host.window);
        QTRY_COMPARE_WITH_TIMEOUT(host.picker->rows().size(), 2, waitLimitMs);
        // Row 0 is perro, because the rows follow the order in which the notes were added to the
        // stub.
        QTest::mouseClick(host.picker->rows().at(0)->checkbox(), Qt::LeftButton);
        // The open editor follows every pick, unsaved edits included.
        QCOMPARE(host.editor->viewModel().sampleNoteIds(), std::optional<QList<qint64>>(QList<qint64>{perro}));
        // One typed card plus the one just picked makes two rows.
        QCOMPARE(host.editor->rows().size(), 2);
        QCOMPARE(host.editor->viewModel().prompt(), QStringLiteral("animals"));
        // A swap keeps the count and still reaches the editor.
        QTest::mouseClick(host.picker->rows().at(0)->checkbox(), Qt::LeftButton);
        // Row 0 was unticked and row 1 ticked, so the total is again two cards: "typed" at index 0
        // and gato at index 1. Comparing only sizes would miss the change.
        QTest::mouseClick(host.picker->rows().at(1)->checkbox(), Qt::LeftButton);
        QCOMPARE(host.editor->viewModel().sampleCards().at(1).question, QStringLiteral("gato"));

        // Ctrl+"," closes the picker first, then the editor and the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(host.events, QStringList{"picker closed"});
        // Closing the picker has to give the focus back to the editor, or the next key press would
        // not reach it.
        QVERIFY(host.editor->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == host.editor);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Comma, Qt::ControlModifier);
        // One key press accounts for the last two entries: the editor is cancelled first, then the
        // window is closed.
        QCOMPARE(host.events, (QStringList{"picker closed", "editor closed", "window closed"}));
        // Neither closing path goes through onSave, so the picks and the prompt must leave no file
        // behind.
        QVERIFY(!QFile::exists(f.files.file("deck_configurations.json")));
        Q_UNUSED(gato);
    }

    void ctrlCommaClosesTheWindowAlsoWhenCancelDeletesTheEditor()
    {
        EditorFixture f;
        QStringList calls;
        DeckConfigDetailViewModel::Callbacks callbacks;
        auto* editor = new DeckConfigDetailView("Spanish", DeckConfiguration("Spanish"), callbacks, f.onboarding,
                                                f.preferences);
        // The callback needs a pointer to the editor, so the editor is built with empty callbacks
        // and gets the real ones through connectCallbacks. The QPointer copy in the lambda follows
        // the same object and turns null on deletion.
        QPointer<DeckConfigDetailView> guard(editor);
        callbacks.onCancel = [&calls, guard] {
            calls << "cancel";
            delete guard.data();
        };
        callbacks.onClose = [&calls] { calls << "close"; };
        editor->viewModel().connectCallbacks(callbacks);
        // The cancel callback deletes the view in the middle of this call, and onClose must still
        // be reached afterwards.
        editor->viewModel().cancelAndClose();
        QVERIFY(!guard);
        QCOMPARE(calls, (QStringList{"cancel", "close"}));
    }

    void savedPicksReachTheFile()
    {
        EditorFixture f;
        StubAnkiConnect stub;
        stub.addDeck("Spanish");
        const qint64 perro = stub.addNote("Spanish", "Basic", {{"Front", "perro"}, {"Back", "dog"}});
        AnkiConnectService anki(stub.url());
        Host host(f, anki);
        host.openEditor("Spanish", DeckConfiguration("Spanish"));
        host.window.show();
        QTest::mouseClick(host.editor->pickCardsButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(host.picker->rows().size(), 1, waitLimitMs);
        QTest::mouseClick(host.picker->rows().at(0)->checkbox(), Qt::LeftButton);
        QTest::mouseClick(host.picker->saveButton(), Qt::LeftButton);
        // Saving in the picker publishes and closes it but stores nothing; "saved" appears only
        // after the editor's own save button.
        QCOMPARE(host.events, QStringList{"picker closed"});
        QTest::mouseClick(host.editor->saveButton(), Qt::LeftButton);
        QCOMPARE(host.events, (QStringList{"picker closed", "saved"}));
        // The starting configuration had no cards, so the single stored card can only come from
        // the tick.
        const std::optional<DeckConfiguration> stored = f.preferences.getDeckConfiguration("Spanish");
        QVERIFY(stored);
        QCOMPARE(stored->sampleNoteIds, std::optional<QList<qint64>>(QList<qint64>{perro}));
        QCOMPARE(stored->sampleCards.size(), 1);
        QCOMPARE(stored->sampleCards.at(0).question, QStringLiteral("perro"));
    }
};

CARDORA_TEST(DeckConfigHandOffTest)
#include "DeckConfigHandOffTest.moc"
