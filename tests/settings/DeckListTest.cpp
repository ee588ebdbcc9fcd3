/*
 * Tests how the deck list is loaded from Anki, kept in step with stored configurations and shown
 * on its settings page. A load asks for the names, then for the names with ids, and on success
 * updates the model's list, its refresh key and the cache file. Queued and held answers from the
 * stub let the tests fail a load, let a newer one overtake it, or delete the model halfway
 * through. The page tests build a view over the same model and follow clicks on the refresh and
 * configure buttons back into it.
 */
#include "FileBytes.h"
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "AsyncWait.h"
#include "SettingsFixture.h"
#include "StubAnkiConnect.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/DeckConfigNodeView.h"
#include "controls/HierarchicalDeckListView.h"
#include "settings/DeckListPage.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The settings view's model asking a stub Anki for its decks.
struct DeckFixture {
    // The order of these members matters: the service takes the stub's URL, and the model takes
    // the service and the fixture's parts. Destruction runs the other way, so the model goes
    // before what it refers to.
    test::StubAnkiConnect ankiStub;
    test::SettingsFixture f;
    AnkiConnectService anki{ankiStub.url()};
    SettingsViewModel model{f.service, anki, f.preferences, f.onboarding, f.pasteboard, f.urlOpener};

    QString cacheFile() const { return f.preferences.cacheFileURL(); }

    // Picks the category before showing the view, so the deck page is the current one from the
    // start. The result is null if the current page is of another type. Showing the page also
    // starts a load.
    DeckListPage* showPage(SettingsView& view)
    {
        model.setSelectedCategory(SettingsCategory::deckConfiguration);
        view.resize(900, 800);
        view.show();
        return qobject_cast<DeckListPage*>(view.currentPage());
    }
};

} // namespace

class DeckListTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    void loadAsksForNamesThenIds()
    {
        DeckFixture d;
        d.ankiStub.addDeck(QStringLiteral("Spanish::Verbs"));
        // The key is the list's identity. A successful load must change it, which is how a new
        // list is told from the old one.
        const QUuid before = d.model.refreshKey();
        d.model.startDeckLoading();
        // The flag is set before startDeckLoading returns, so there is no moment at which the load
        // seems not to have begun.
        QVERIFY(d.model.isLoadingDecks());
        QTRY_VERIFY_WITH_TIMEOUT(!d.model.isLoadingDecks(), waitLimitMs);
        // Compares the whole list of requests, so an extra or repeated request fails as well as a
        // wrong order.
        QCOMPARE(d.ankiStub.actions(), (QStringList{QStringLiteral("deckNames"), QStringLiteral("deckNamesAndIds")}));
        for (const QString& action : d.ankiStub.actions()) {
            const QJsonObject request = d.ankiStub.requests(action).first();
            // The key must be left out altogether for these two actions; an empty params object
            // would fail too.
            QVERIFY2(!request.contains(QStringLiteral("params")), qPrintable(action));
            QCOMPARE(request.value(QStringLiteral("version")).toInt(), 6);
        }
        // Default was not added by the test: the stub lists it by itself.
        QCOMPARE(d.model.availableDecks(), (QStringList{QStringLiteral("Default"), QStringLiteral("Spanish::Verbs")}));
        QVERIFY(d.model.refreshKey() != before);
        const auto cache = d.f.preferences.load<PreferencesManager::CacheData>(d.cacheFile());
        QVERIFY(cache && cache->deckNameToIdCache);
        // Adding a name that is already there is used here to get that deck's id back for the
        // comparison.
        QCOMPARE(cache->deckNameToIdCache->value(QStringLiteral("Spanish::Verbs")),
                 d.ankiStub.addDeck(QStringLiteral("Spanish::Verbs")));
    }

    // A failed load changes only the loading flag: the list, the
    // configurations, the list's identity and the cache stay.
    void failedLoadChangesNothing_data()
    {
        QTest::addColumn<bool>("namesSucceed");
        QTest::newRow("Anki not answering deckNames") << false;
        QTest::newRow("deckNamesAndIds fails") << true;
    }
    void failedLoadChangesNothing()
    {
        QFETCH(bool, namesSucceed);
        DeckFixture d;
        d.ankiStub.addDeck(QStringLiteral("First"));
        // A good load first, so there is a list, a key and a cache file that the failed one could
        // damage.
        test::await(d.model.loadDecks());
        const QStringList decks = d.model.availableDecks();
        const QUuid key = d.model.refreshKey();
        const QByteArray cache = readFile(d.cacheFile());
        QVERIFY(!cache.isEmpty());

        // Makes Anki's real answer differ from the loaded list, so a load that wrongly got through
        // would show.
        d.ankiStub.addDeck(QStringLiteral("Second"));
        // Queued answers are used up in order. With this one in front, deckNames succeeds and the
        // error below meets deckNamesAndIds; without it, the error meets deckNames itself.
        if (namesSucceed)
            d.ankiStub.server().enqueue("POST", QStringLiteral("/"),
                                        test::StubResponse::json(QJsonObject{{"result", QJsonArray{"Second"}},
                                                                             {"error", QJsonValue()}}));
        d.ankiStub.server().enqueue("POST", QStringLiteral("/"),
                                    test::StubResponse::json(QJsonObject{{"result", QJsonValue()},
                                                                         {"error", "collection is not available"}}));
        // Set by hand, so the check after the load proves that a failing load clears it.
        d.model.setIsLoadingDecks(true);
        test::await(d.model.loadDecks());
        QVERIFY(!d.model.isLoadingDecks());
        QCOMPARE(d.model.availableDecks(), decks);
        QCOMPARE(d.model.refreshKey(), key);
        // Compared byte by byte, so even a rewrite with other content of the same meaning would be
        // noticed.
        QCOMPARE(readFile(d.cacheFile()), cache);
    }

    // The stored configuration has the old name Spanish but the id of the deck now called Spanish
    // Words. The load must match them by id, move the entry to the new name and correct the
    // deckName inside it, leaving no entry under the old one.
    void renamedDeckKeepsItsConfiguration()
    {
        DeckFixture d;
        const qint64 id = d.ankiStub.addDeck(QStringLiteral("Spanish Words"));
        DeckConfiguration stored(QStringLiteral("Spanish"));
        stored.deckId = id;
        stored.prompt = QStringLiteral("Short cards");
        QVERIFY(d.f.preferences.saveDeckConfiguration(stored));
        test::await(d.model.loadDecks());
        const DeckConfigurationTable table = d.model.deckConfigurations();
        QCOMPARE(table.keys(), QStringList{QStringLiteral("Spanish Words")});
        QCOMPARE(table.value(QStringLiteral("Spanish Words")).prompt, QStringLiteral("Short cards"));
        QCOMPARE(table.value(QStringLiteral("Spanish Words")).deckName, QStringLiteral("Spanish Words"));
    }

    // Two loads overlap and the older one is answered last. Its result must be dropped, leaving
    // the list, the key and the loading flag as the newer one set them.
    void staleLoadNeverOverwritesANewerOne()
    {
        DeckFixture d;
        auto slow = test::StubResponse::json(QJsonObject{{"result", QJsonArray{"Old"}}, {"error", QJsonValue()}});
        // The server keeps this answer back until releaseHeld is called, which leaves the first
        // load waiting for as long as the test needs.
        slow.held = true;
        d.ankiStub.server().enqueue("POST", QStringLiteral("/"), slow);
        QCoro::Task<void> first = d.model.loadDecks();
        // The first request must have arrived before the second load starts, so that the held
        // answer goes to the first load and not to the second.
        QTRY_COMPARE_WITH_TIMEOUT(d.ankiStub.server().requestCount(), 1, waitLimitMs);
        d.ankiStub.addDeck(QStringLiteral("New"));
        QCoro::Task<void> second = d.model.loadDecks();
        test::await(std::move(second));
        // Taken after the newer load, so any change from here on can only come from the late one.
        const QUuid key = d.model.refreshKey();
        QCOMPARE(d.model.availableDecks(), (QStringList{QStringLiteral("Default"), QStringLiteral("New")}));
        d.model.setIsLoadingDecks(true); // a third load running
        QCOMPARE(d.ankiStub.server().releaseHeld(), 1);
        // Runs the late load to its end. Without this the checks below could pass merely because
        // it had not finished yet.
        test::await(std::move(first));
        QCOMPARE(d.model.availableDecks(), (QStringList{QStringLiteral("Default"), QStringLiteral("New")}));
        QCOMPARE(d.model.refreshKey(), key);
        // The late load must not clear a flag that by now belongs to another load.
        QVERIFY(d.model.isLoadingDecks());
    }

    void aModelGoneDuringTheLoadIsLeftAlone()
    {
        DeckFixture d;
        auto slow = test::StubResponse::json(QJsonObject{{"result", QJsonArray{"Old"}}, {"error", QJsonValue()}});
        slow.held = true;
        d.ankiStub.server().enqueue("POST", QStringLiteral("/"), slow);
        // Created on the heap so that it can be deleted while its load is still waiting for an
        // answer. The fixture's other parts live on.
        auto* model = new SettingsViewModel(d.f.service, d.anki, d.f.preferences, d.f.onboarding, d.f.pasteboard, d.f.urlOpener);
        QCoro::Task<void> load = model->loadDecks();
        // Makes sure the load has reached the held answer, so the model is deleted in the middle
        // of a request and not before it.
        QTRY_COMPARE_WITH_TIMEOUT(d.ankiStub.server().heldCount(), 1, waitLimitMs);
        delete model;
        QCOMPARE(d.ankiStub.server().releaseHeld(), 1);
        // The coroutine still has to finish after its model is gone, and must not touch the model
        // when it resumes.
        test::await(std::move(load));
        // Nothing was asked after the first answer, nothing was written.
        QCOMPARE(d.ankiStub.actions(), QStringList{QStringLiteral("deckNames")});
        QVERIFY(!QFile::exists(d.cacheFile()));
    }

    // Follows the page from its empty state through the first load to a refresh. While the first
    // load runs, the page shows the same text as when there are no decks.
    void emptyStateAndRefresh()
    {
        DeckFixture d;
        SettingsView view(d.model, test::plainEmbeddedViews(), {});
        DeckListPage* page = d.showPage(view);
        QVERIFY(page);
        // Shown: the load starts at once, the refresh button waits for it.
        QVERIFY(d.model.isLoadingDecks());
        QVERIFY(!page->refreshButton()->isEnabled());
        QVERIFY(page->emptyState()->isVisible());
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("noDecksTitle"))->text(), QStringLiteral("No decks found"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("noDecksHint"))->text(),
                 QStringLiteral("Make sure Anki is running"));
        // The page has no deck list until the load delivers names, so a non-null list marks its
        // end.
        QTRY_VERIFY_WITH_TIMEOUT(page->deckList(), waitLimitMs);
        QVERIFY(!page->emptyState()->isVisible());
        QVERIFY(page->refreshButton()->isEnabled());

        // Refresh makes a new, collapsed tree even for the same names.
        d.ankiStub.addDeck(QStringLiteral("A::B"));
        test::await(d.model.loadDecks());
        // Kept to be compared with the list after the refresh. It must not be used once the page
        // has replaced it.
        HierarchicalDeckListView* list = page->deckList();
        list->deckTree().front()->setExpanded(true);
        page->refreshButton()->click();
        // Disabled by the click itself, before any answer, so a second click cannot start another
        // refresh meanwhile.
        QVERIFY(!page->refreshButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page->deckList() && page->deckList() != list, waitLimitMs);
        QVERIFY(!page->deckList()->deckTree().front()->isExpanded());
    }

    void configurePassesTheFullName()
    {
        DeckFixture d;
        SettingsView view(d.model, test::plainEmbeddedViews(), {});
        DeckListPage* page = d.showPage(view);
        // Hands the names to the model directly instead of waiting for the load that showing the
        // page began.
        d.model.applyLoadedDecks({QStringLiteral("Languages::Spanish::Verbs"), QStringLiteral("Math")});
        HierarchicalDeckListView* list = page->deckList();
        QVERIFY(list);
        // Opened from the top down, Languages and then Spanish, to get to the Verbs row on the
        // third level.
        list->deckTree().front()->setExpanded(true);
        list->deckTree().front()->children().first()->setExpanded(true);
        // The button's object name carries the full deck name, which tells rows apart that share
        // their last part.
        page->findChild<QAbstractButton*>(QStringLiteral("configureButton:Languages::Spanish::Verbs"))->click();
        QCOMPARE(d.model.selectedDeckForConfig(), QStringLiteral("Languages::Spanish::Verbs"));
        // Clears the first choice, so the second click has to make its own.
        d.model.closeDeckEditor();
        // An intermediate level Anki listed only as part of a deeper name.
        page->findChild<QAbstractButton*>(QStringLiteral("configureButton:Languages::Spanish"))->click();
        QCOMPARE(d.model.selectedDeckForConfig(), QStringLiteral("Languages::Spanish"));
        QVERIFY(view.deckEditorLayer());
    }

    void configureMovesTheTourOnOnlyAtSelectDeck_data()
    {
        // The steps travel through the table as int and are turned back into DeckConfigStep in the
        // test.
        QTest::addColumn<bool>("inTour");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("stepAfter");
        QTest::addColumn<bool>("selectedAfter");
        // The one row in which the click counts for the tour: selectDeck becomes addPrompt and a
        // deck is marked as selected. In the other two the step stays as it was, but the deck
        // still opens for configuration.
        QTest::newRow("waiting for a deck") << true << int(DeckConfigStep::selectDeck) << int(DeckConfigStep::addPrompt)
                                            << true;
        QTest::newRow("later step") << true << int(DeckConfigStep::selectLanguage)
                                    << int(DeckConfigStep::selectLanguage) << false;
        QTest::newRow("outside the tour") << false << int(DeckConfigStep::selectDeck) << int(DeckConfigStep::selectDeck)
                                          << false;
    }
    void configureMovesTheTourOnOnlyAtSelectDeck()
    {
        QFETCH(bool, inTour);
        QFETCH(int, step);
        QFETCH(int, stepAfter);
        QFETCH(bool, selectedAfter);
        DeckFixture d;
        SettingsView view(d.model, test::plainEmbeddedViews(), {});
        DeckListPage* page = d.showPage(view);
        d.model.applyLoadedDecks({QStringLiteral("Math")});
        d.f.onboarding.setIsInGuidedDeckConfig(inTour);
        d.f.onboarding.setCurrentDeckConfigStep(DeckConfigStep(step));
        // The guide needs both conditions. The later step fails the second, and the row outside
        // the tour fails the first although its step is selectDeck.
        QCOMPARE(page->tourGuide() != nullptr, inTour && step == int(DeckConfigStep::selectDeck));
        // The guide must let mouse events through to the buttons beneath it. This is checked
        // apart, because click() below calls the button directly and would work even if something
        // covered it.
        if (page->tourGuide())
            QVERIFY(page->tourGuide()->testAttribute(Qt::WA_TransparentForMouseEvents));
        page->findChild<QAbstractButton*>(QStringLiteral("configureButton:Math"))->click();
        QCOMPARE(d.f.onboarding.currentDeckConfigStep(), DeckConfigStep(stepAfter));
        QCOMPARE(d.f.onboarding.hasSelectedDeck(), selectedAfter);
        QCOMPARE(d.model.selectedDeckForConfig(), QStringLiteral("Math"));
        // Holds for each row: in the first, the step has just moved on to addPrompt, and in the
        // others the guide was not there to begin with.
        QVERIFY(!page->tourGuide());
    }

    // A changed configuration must update the existing row. A rebuilt list would lose which levels
    // the user had opened.
    void rowsFollowTheConfigurationsWithoutARebuild()
    {
        DeckFixture d;
        SettingsView view(d.model, test::plainEmbeddedViews(), {});
        DeckListPage* page = d.showPage(view);
        d.model.applyLoadedDecks({QStringLiteral("Math")});
        HierarchicalDeckListView* list = page->deckList();
        // Fetched once and used again after the change, so the checks below look at the same
        // label. With a single deck there is just one to find.
        auto* count = list->findChild<QLabel*>(QStringLiteral("deckConfigSampleCount"));
        // Asks whether the label would show within the list, whatever the state of the window
        // around it. A deck without sample cards hides it.
        QVERIFY(!count->isVisibleTo(list));
        DeckConfiguration math(QStringLiteral("Math"));
        math.sampleCards = {SampleCard{}, SampleCard{}, SampleCard{}};
        // Three empty cards are enough, as the label depends on their number: it turns visible and
        // reads 3 sample cards.
        d.model.applyConfigurationChange(math, QStringLiteral("Math"));
        QCOMPARE(page->deckList(), list);
        QVERIFY(count->isVisibleTo(list));
        QCOMPARE(count->text(), QStringLiteral("3 sample cards"));
    }
};

CARDORA_TEST(DeckListTest)
#include "DeckListTest.moc"
