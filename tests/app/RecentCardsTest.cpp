/*
 * Checks how recent Anki notes become sample cards, first the plain conversion of fields and then
 * the whole refresh against a stub Anki server. CoordinatorRig supplies the server, the
 * preferences and the log. A refresh reads the deck's configuration, searches for notes, fetches
 * them and returns the configuration with the cards attached, or nothing when it is switched off,
 * finds no notes or fails. The cards exist only in the returned copy, so several tests compare it
 * with what the preferences hold.
 */
#include "CoordinatorRig.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/RecentCardsRefresher.h"

#include "base/DetachedTask.h"

#include <QJsonArray>

using namespace cardora;
using namespace cardora::test;

namespace {
using Fields = QMap<QString, QString>;

// Wraps a value as AnkiConnect does: the payload under "result" and a null "error", which marks
// success.
StubResponse ankiResult(const QJsonValue& result)
{
    return StubResponse::json(QJsonObject{{"result", result}, {"error", QJsonValue::Null}});
}
} // namespace

class RecentCardsTest : public QObject {
    Q_OBJECT
private slots:
    void noteFieldsToSampleCard_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        // Tags are dropped and outer spaces trimmed: " <i>x</i> " becomes "x".
        QTest::newRow("basic with tags") << "Basic" << Fields{{"Front", "<b>Bold</b> words<br>"}, {"Back", " <i>x</i> "}}
                                         << "Bold words" << "x";
        QTest::newRow("reversed is basic") << "Basic (and reversed card)" << Fields{{"Front", "f"}, {"Back", "b"}}
                                           << "f" << "b";
        // Of each deletion only the braces and the marker up to the first "::" go: {{c1::cell}}
        // gives "cell", while {{c2::ATP::energy}} keeps its hint and gives "ATP::energy". The
        // answer comes from "Back Extra".
        QTest::newRow("cloze keeps the hidden words")
            << "Cloze" << Fields{{"Text", "The {{c1::cell}} makes {{c2::ATP::energy}}."}, {"Back Extra", "<div>bio</div>"}}
            << "The cell makes ATP::energy." << "bio";
        // For an unknown note type the fields are taken in the order of the map. QMap sorts by
        // key, so A is the question and B the answer.
        QTest::newRow("other type: two fields") << "Custom" << Fields{{"A", "one"}, {"B", "two"}} << "one" << "two";
        QTest::newRow("other type: one field") << "Custom" << Fields{{"A", "one"}} << "one" << "";
        // Only tags are removed; entities are not decoded. The missing Back field gives an empty
        // answer, not an error.
        QTest::newRow("entities stay") << "Basic" << Fields{{"Front", "a&nbsp;b"}} << "a&nbsp;b" << "";
    }
    void noteFieldsToSampleCard()
    {
        QFETCH(QString, model);
        QFETCH(Fields, fields);
        QFETCH(QString, question);
        QFETCH(QString, answer);
        const auto qa = RecentCardsRefresher::noteFieldsToSampleCard(model, fields);
        QCOMPARE(qa.question, question);
        QCOMPARE(qa.answer, answer);
    }

    void refreshSkipsDecksWithoutRecentCards()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        DeckConfiguration off(QStringLiteral("Default"));
        off.useRecentCards = false;
        rig.preferences->saveDeckConfiguration(off);
        // Taken after the start-up and the save, so that their requests to Anki are not counted as
        // the refresh's.
        const qsizetype before = rig.anki.actions().size();
        QVERIFY(!await(coordinator.refreshRecentCardsConfiguration(QStringLiteral("Default"))));
        // A deck without a stored configuration is treated like one with the option off: the
        // refresh ends before it asks Anki anything.
        QVERIFY(!await(coordinator.refreshRecentCardsConfiguration(QStringLiteral("Unconfigured"))));
        QCOMPARE(rig.actionsSince(before), QStringList());
    }

    void deckWithoutNotesStoresNothing()
    {
        CoordinatorRig rig;
        rig.anki.addDeck(QStringLiteral("Empty"));
        AppCoordinator& coordinator = rig.startConnected();
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Empty")));
        QFile file(rig.preferences->deckConfigurationsFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Keeps the raw bytes, so that any rewrite that changes the file shows, even in a deck not
        // looked at here.
        const QByteArray stored = file.readAll();
        // The file has to be closed first: a QFile that is already open cannot be opened again for
        // the second read.
        file.close();
        QVERIFY(!await(coordinator.refreshRecentCardsConfiguration(QStringLiteral("Empty"))));
        QVERIFY(rig.log.contains(QStringLiteral("📝 [RecentCards] No recent notes found for deck: Empty")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), stored);
    }

    void newestNotesBecomeSampleCardsInOrder()
    {
        CoordinatorRig rig;
        rig.anki.addDeck(QStringLiteral("Bio"));
        // The notes are added from oldest to newest, so the expected result is the reverse of this
        // order.
        for (const char* front : {"oldest", "middle", "newest"})
            rig.anki.addNote(QStringLiteral("Bio"), QStringLiteral("Basic"), {{"Front", front}, {"Back", "b"}});
        AppCoordinator& coordinator = rig.startConnected();
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Bio")));
        const auto refreshed = await(coordinator.refreshRecentCardsConfiguration(QStringLiteral("Bio")));
        QVERIFY(refreshed);
        QStringList questions;
        for (const SampleCard& card : refreshed->cachedRecentCards) {
            questions.append(card.question);
            // Cards made from recent notes carry no note id.
            QVERIFY(!card.noteId);
        }
        QCOMPARE(questions, (QStringList{"newest", "middle", "oldest"}));
        // Never stored: a fresh read has none.
        QVERIFY(rig.preferences->getDeckConfiguration(QStringLiteral("Bio"))->cachedRecentCards.isEmpty());
    }

    void ankiGoneMidwayReturnsNothing()
    {
        CoordinatorRig rig;
        rig.anki.addDeck(QStringLiteral("Bio"));
        const qint64 note = rig.anki.addNote(QStringLiteral("Bio"), QStringLiteral("Basic"), {{"Front", "f"}, {"Back", "b"}});
        AppCoordinator& coordinator = rig.startConnected();
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Bio")));
        // Queued answers are used in order: the search succeeds with one note, and the request
        // after it gets a server error. The refresh thus fails halfway, with a note already found.
        rig.anki.server().enqueue("POST", QStringLiteral("/"), ankiResult(QJsonArray{note}));
        rig.anki.server().enqueue("POST", QStringLiteral("/"), StubResponse::empty(500));
        QVERIFY(!await(coordinator.refreshRecentCardsConfiguration(QStringLiteral("Bio"))));
        // The log text ends where the cause of the failure follows, so the test does not depend on
        // its wording.
        QVERIFY(rig.log.contains(QStringLiteral("❌ [RecentCards] Failed to refresh: ")));
    }

    // The user saves the deck's configuration while the refresh waits for
    // Anki: the refresh stores what the user saved, not its older copy.
    void configurationSavedDuringTheRefreshIsKept()
    {
        CoordinatorRig rig;
        rig.anki.addDeck(QStringLiteral("Bio"));
        const qint64 note = rig.anki.addNote(QStringLiteral("Bio"), QStringLiteral("Basic"), {{"Front", "f"}, {"Back", "b"}});
        AppCoordinator& coordinator = rig.startConnected();
        DeckConfiguration before(QStringLiteral("Bio"));
        before.prompt = QStringLiteral("old prompt");
        rig.preferences->saveDeckConfiguration(before);

        // Anki answers the search late.
        StubResponse late = ankiResult(QJsonArray{note});
        // A held answer is kept back until releaseHeld(), which leaves the refresh suspended for
        // as long as the test needs.
        late.held = true;
        rig.anki.server().enqueue("POST", QStringLiteral("/"), late);
        std::optional<DeckConfiguration> refreshed;
        bool done = false;
        // The lambda is kept in a variable because its coroutine reaches the captures through the
        // closure object. A temporary would be gone at the first suspension, with the coroutine
        // still to resume.
        auto refresh = [&]() -> QCoro::Task<void> {
            refreshed = co_await coordinator.refreshRecentCardsConfiguration(QStringLiteral("Bio"));
            done = true;
        };
        startDetached(refresh(), QStringLiteral("refresh"));
        // Once the search has arrived the refresh is waiting for Anki, so the edit below falls
        // between its start and its end.
        QTRY_VERIFY_WITH_TIMEOUT(rig.anki.actions().contains(QStringLiteral("findNotes")), waitLimitMs);
        DeckConfiguration edited = *rig.preferences->getDeckConfiguration(QStringLiteral("Bio"));
        edited.prompt = QStringLiteral("the user's new prompt");
        edited.targetLanguage = QStringLiteral("de");
        rig.preferences->saveDeckConfiguration(edited);
        // Guards the test itself: had the refresh already ended, the save would not overlap with
        // it and would prove nothing.
        QVERIFY(!done);
        // The request can be recorded before its answer is held, so this waits until there is one
        // to release.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.server().heldCount(), 1, waitLimitMs);
        QCOMPARE(rig.anki.server().releaseHeld(), 1);

        QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
        const auto stored = rig.preferences->getDeckConfiguration(QStringLiteral("Bio"));
        QCOMPARE(stored->prompt, QStringLiteral("the user's new prompt"));
        QCOMPARE(stored->targetLanguage, std::optional<QString>(QStringLiteral("de")));
        QVERIFY(refreshed);
        // The returned copy must carry the edit too, together with the card from the one note, so
        // the refresh has to read the configuration again after Anki has answered.
        QCOMPARE(refreshed->prompt, QStringLiteral("the user's new prompt"));
        QCOMPARE(refreshed->cachedRecentCards.size(), 1);
    }
};

CARDORA_TEST(RecentCardsTest)
#include "RecentCardsTest.moc"
