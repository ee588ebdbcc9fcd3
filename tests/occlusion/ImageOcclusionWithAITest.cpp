/*
 * Checks the pair questions of ImageOcclusionService with the real AI client talking to a stub
 * backend. AIRig adds a media cache, a fake recognizer and the service to the AI surroundings it
 * inherits. Its stacked lines lead to three questions, and the signed-in test queues their replies
 * before the run, in the order of the questions. The signed-out test expects the run to stop
 * before a request is sent or a file is stored.
 */
#include "AINeighbourhood.h"
#include "AsyncWait.h"
#include "FakeSecretStore.h"
#include "FakeTextRecognizer.h"
#include "OcclusionTestSupport.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AIServiceError.h"
#include "ai/AnalyticsService.h"
#include "capture/VisionOCRService.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/MediaCacheService.h"
#include "model/PreferencesManager.h"
#include "platform/AnalyticsClient.h"
#include "platform/HttpClient.h"
#include "platform/BackendClient.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The service with the real AI client against the stub backend.
struct AIRig : AINeighbourhood {
    // The base class is built before these members, so env and ai already exist when they are used
    // here and in the constructor.
    MediaCacheService cache{env.cacheHome() + "/CardoraLangMedia"};
    ImageOcclusionMedia media{cache};
    FakeTextRecognizer recognizer;
    VisionOCRService ocr{recognizer};
    std::unique_ptr<ImageOcclusionService> service;

    explicit AIRig(bool signedIn)
        : AINeighbourhood({signedIn ? User::signedIn : User::signedOut, std::nullopt})
    {
        service = std::make_unique<ImageOcclusionService>(ocr, *ai, media);
        // Three lines stacked in one column: pairs (0,1), (0,2), (1,2).
        recognizer.results = {{"Superior", QRectF(20, 300, 90, 20)},
                              {"vena", QRectF(22, 282, 50, 20)},
                              {"cava", QRectF(21, 264, 50, 20)},
                              {"Aorta", QRectF(400, 100, 60, 20)}};
    }
};
} // namespace

class ImageOcclusionWithAITest : public QObject {
    Q_OBJECT
private slots:
    void confirmedPairsAreAskedOfTheBackendInOrder()
    {
        AIRig rig(true);
        // The profile arrives some time after the rig is built. The wait keeps the event loop
        // running until then, so the run does not start before the sign-in is complete.
        QVERIFY(QTest::qWaitFor([&rig] { return rig.account->userProfile().has_value(); }, waitLimitMs));
        rig.backend.enqueueCompletion("YES");
        rig.backend.enqueueCompletion("No.");
        // The replies differ in case, punctuation and length, yet count as yes, no and yes. Vena
        // links the other two, so the refused middle pair still ends in one label.
        rig.backend.enqueueCompletion("Yes, one label");
        const auto result = await(rig.service->generateOcclusions(blankPng(600, 400)));
        QStringList asked;
        for (const StubRequest& call : rig.backend.functionCalls()) {
            const QJsonObject body = call.json();
            QCOMPARE(body.value("requestType").toString(), QStringLiteral("validate_grouping"));
            const QJsonObject payload = body.value("payload").toObject();
            asked.append(payload.value("label1").toString() + "+" + payload.value("label2").toString());
        }
        QCOMPARE(asked, (QStringList{"Superior+vena", "Superior+cava", "vena+cava"}));
        QCOMPARE(result.regions.size(), 2);
        QCOMPARE(result.regions.at(0).text, QStringLiteral("Superior vena cava"));
        QCOMPARE(result.regions.at(1).text, QStringLiteral("Aorta"));
    }

    void withoutSignInNothingIsSentOrStored()
    {
        // The stacked lines matter here too: without a candidate pair nothing would be asked, and
        // the missing sign-in would not show.
        AIRig rig(false);
        const auto error = awaitError<AIServiceError>(rig.service->generateOcclusions(blankPng(600, 400)));
        QCOMPARE(error.kind(), AIServiceError::Kind::missingAPIKey);
        QCOMPARE(error.description(), "Please sign in to use AI features. Go to Settings to create an account.");
        QVERIFY(rig.backend.functionCalls().isEmpty());
        QVERIFY(QDir(rig.cache.cacheDirectory()).entryList(QDir::Files).isEmpty());
    }
};

CARDORA_TEST(ImageOcclusionWithAITest)
#include "ImageOcclusionWithAITest.moc"
