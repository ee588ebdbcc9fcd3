#include "CoordinatorRig.h"
#include "EncodedImages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/LangCardWorkflow.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>

using namespace cardora;
using namespace cardora::test;


// The owner destroys the coordinator at quit, possibly while a card is on
// its way to Anki: the run in flight must touch nothing the coordinator
// owned once its request comes back. (The sanitizer run sees the faults.)
class OwnerTeardownTest : public QObject {
    Q_OBJECT
private slots:
    void aRunInFlightOutlivesTheCoordinator_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("heldAction");
        QTest::newRow("occlusion upload") << "occlusion" << "storeMediaFile";
        QTest::newRow("vocabulary note before its stroke order") << "vocabulary" << "addNote";
    }

    void aRunInFlightOutlivesTheCoordinator()
    {
        QFETCH(QString, road);
        QFETCH(QString, heldAction);
        CoordinatorRig rig;
        rig.anki.addImageOcclusionModel();
        rig.recognizer.results = {{QStringLiteral("Aorta"), QRectF(30, 20, 24, 8)}};
        rig.strokeData.route("GET", QStringLiteral("/npm/hanzi-writer-data@latest/树.json"),
                             StubResponse::json(QJsonObject{{"strokes", QJsonArray{"M 1 1"}}}));
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        QVERIFY(rig.showCard(QStringLiteral("diagram")));
        // Barrier: the start-up's and the new card's exchanges with Anki are over.
        await(coordinator.checkAnkiConnection());

        // The owner goes while the request is with Anki; Anki still answers.
        bool destroyed = false;
        connect(&rig.anki.server(), &StubHttpServer::requestReceived, this, [&](const StubRequest& request) {
            if (!destroyed && request.json().value("action").toString() == heldAction) {
                destroyed = true;
                rig.coordinator.reset();
            }
        });

        std::optional<QCoro::Task<void>> occlusion;
        std::optional<QCoro::Task<OverlayCoordinator::SavedCard>> save;
        if (road == QLatin1String("occlusion")) {
            occlusion.emplace(coordinator.languageWorkflows().createImageOcclusionCards(blankPng(120, 80),
                                                                                        QStringLiteral("Default")));
        } else {
            coordinator.langCardWorkflow().applyLangCardData(LangCardData(
                QStringLiteral("树"), QStringLiteral("树"), QStringLiteral("shù"), QStringLiteral("tree"),
                QStringLiteral("zh")));
            OverlayCoordinator::SaveRequest request;
            request.cardType = QStringLiteral("Vocabulary");
            request.deckName = QStringLiteral("Default");
            request.addStrokeOrder = true;
            save.emplace(coordinator.saveCardToAnki(request));
        }
        QTRY_VERIFY_WITH_TIMEOUT(destroyed, waitLimitMs);
        // However the run ends, it ends.
        try {
            if (occlusion)
                await(std::move(*occlusion));
            else
                await(std::move(*save));
        } catch (const WatchdogTimeout&) {
            QFAIL("the run never ended");
        } catch (const std::exception&) {
        }
        QVERIFY(!rig.coordinator);
    }

};

CARDORA_TEST(OwnerTeardownTest)
#include "OwnerTeardownTest.moc"
