/*
 * Runs ImageOcclusionWorkflow from picture bytes to notes in a stub of AnkiConnect. WorkflowRig
 * joins the real service, preferences and Anki client with a fake recognizer and a scripted
 * validator. A run finds the labels, uploads the picture and the mask of all labels, then uploads
 * two masks and adds a note for each label in turn. The presenter records a busy state, then an
 * idle one with or without an error, and a dismissal only after success. The tests read the
 * outcome from the stub, the saved files and that record.
 */
#include "AsyncWait.h"
#include "FakeTextRecognizer.h"
#include "LogCapture.h"
#include "OcclusionTestSupport.h"
#include "StubAnkiConnect.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"

#include "ai/AIServiceError.h"
#include "anki/AnkiConnectService.h"
#include "capture/VisionOCRService.h"
#include "language_cards/ImageOcclusionPresenter.h"
#include "language_cards/ImageOcclusionService.h"
#include "language_cards/ImageOcclusionWorkflow.h"
#include "language_cards/MediaCacheService.h"
#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Records what the editor is shown.
struct RecordingPresenter final : ImageOcclusionPresenter {
    // Each entry pairs the generating flag with the error shown, std::nullopt for none. The calls
    // are kept in order, so a test can check the first state as well as the last.
    QList<QPair<bool, std::optional<QString>>> states;
    int dismissals = 0;
    void showImageOcclusionState(bool isGenerating, std::optional<QString> error) override
    {
        states.append({isGenerating, error});
    }
    void dismissOverlay() override { ++dismissals; }
};

// The order of the members matters, as later ones are built from earlier ones: the stub supplies
// the URL for ankiService, env the folders for cache and preferences, and workflow takes five of
// the others.
struct WorkflowRig {
    TempEnvironment env;
    StubAnkiConnect anki;
    MediaCacheService cache{env.cacheHome() + "/CardoraLangMedia"};
    TestMedia media{cache};
    FakeTextRecognizer recognizer;
    VisionOCRService ocr{recognizer};
    ScriptedGrouping grouping;
    ImageOcclusionService service{ocr, grouping.validator(), media};
    AnkiConnectService ankiService{anki.url()};
    UserDefaults defaults{env.root() + "/defaults.ini"};
    PreferencesManager preferences{env.appData(), defaults};
    RecordingPresenter presenter;
    ImageOcclusionWorkflow workflow{service, ankiService, media, preferences, presenter};

    WorkflowRig()
    {
        anki.addModel(ImageOcclusionWorkflow::modelName, StubAnkiConnect::imageOcclusionFields);
        anki.addDeck("Anatomy::Heart");
        // The three labels lie far apart in the 400 by 300 picture, so they stay separate and a
        // full run gives three notes.
        recognizer.results = {{"Aorta", QRectF(300, 250, 60, 16)},
                              {"Left atrium", QRectF(40, 150, 110, 16)},
                              {"Valve", QRectF(200, 40, 70, 16)}};
        grouping.fail = [] { throw AIServiceError::missingAPIKey(); };
    }

    // A failed run does not throw here. The workflow reports it through the presenter, so tests
    // look at presenter.states after the call.
    void run(const QByteArray& data = blankPng(400, 300))
    {
        await(workflow.createImageOcclusionCards(data, "Anatomy::Heart"));
    }

    QByteArray fileBytes(const QString& name) const
    {
        // An unreadable file gives a marker instead of empty bytes; otherwise a missing file would
        // equal an empty upload.
        QFile file(media.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString fileText(const QString& name) const { return QString::fromUtf8(fileBytes(name)); }
};

QString reference(const QString& name)
{
    return "<img src=\"" + name + "\">";
}

// Undoes reference(). The pattern is anchored at both ends, so a field holding anything besides
// the one tag gives an empty string.
QString srcOf(const QString& field)
{
    return QRegularExpression("^<img src=\"([^\"]+)\">$").match(field).captured(1);
}
} // namespace

class ImageOcclusionWorkflowTest : public QObject {
    Q_OBJECT
private slots:
    // For each label the question mask and the answer mask go up before the note, so a note does
    // not cite a file that Anki has yet to receive.
    void hideAllUploadsInOrderAndAddsOneNotePerLabel()
    {
        WorkflowRig rig;
        rig.preferences.setImageOcclusionHideAll(true);
        rig.run();

        QCOMPARE(rig.presenter.states, (QList<QPair<bool, std::optional<QString>>>{{true, std::nullopt},
                                                                                  {false, std::nullopt}}));
        QCOMPARE(rig.presenter.dismissals, 1);

        const QStringList uploads = rig.anki.storedMediaNames();
        QCOMPARE(uploads.size(), 8); // 2N + 2
        QVERIFY(QRegularExpression("^en_occlusion\\d+base_image\\.jpg$").match(uploads.at(0)).hasMatch());
        // All mask names of a run share one id of 32 hexadecimal digits. It differs from run to
        // run, so it is read from the first mask and the other names are built from it.
        const QRegularExpressionMatch original = QRegularExpression("^([0-9A-F]{32})-ao-O\\.svg$").match(uploads.at(1));
        QVERIFY2(original.hasMatch(), qPrintable(uploads.at(1)));
        // Hide-all names carry -ao where the hide-one test expects -eo.
        const QString prefix = original.captured(1) + "-ao";
        QCOMPARE(uploads.mid(2), (QStringList{prefix + "-1-Q.svg", prefix + "-1-A.svg", prefix + "-2-Q.svg",
                                               prefix + "-2-A.svg", prefix + "-3-Q.svg", prefix + "-3-A.svg"}));
        // Every mask is uploaded as it was saved, each note right after its masks.
        for (const QString& name : uploads)
            QCOMPARE(rig.anki.storedMedia(name), rig.fileBytes(name));
        QCOMPARE(rig.anki.storedMedia(uploads.at(0)), blankPng(400, 300));
        // Four uploads precede the first note: the picture, the mask of all labels and the first
        // label's two masks. Each later note needs only two more.
        QCOMPARE(rig.anki.actions(),
                 (QStringList{"storeMediaFile", "storeMediaFile", "storeMediaFile", "storeMediaFile", "addNote",
                              "storeMediaFile", "storeMediaFile", "addNote", "storeMediaFile", "storeMediaFile",
                              "addNote"}));

        // These are the recognizer's own positions: a picture this small is not scaled, so the
        // labels keep their pixels.
        const QList<TextRegion> labels{label("Aorta", 300, 250, 60, 16), label("Left atrium", 40, 150, 110, 16),
                                       label("Valve", 200, 40, 70, 16)};
        QCOMPARE(rig.fileText(prefix + "-O.svg"), ImageOcclusionService::makeAllMasksSVG(labels, 400, 300));
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 3);
        // The mask functions count labels from 0 while names and ids count from 1, so k = 0
        // belongs to the id ending in -1.
        for (int k = 0; k < 3; ++k) {
            const QString id = prefix + "-" + QString::number(k + 1);
            const StubAnkiConnect::Note& note = notes.at(k);
            QCOMPARE(note.deck, "Anatomy::Heart");
            QCOMPARE(note.model, "Image Occlusion Enhanced");
            // The whole map is compared, so the fields without content must be sent as well, as
            // empty strings.
            QCOMPARE(note.fields,
                     (QMap<QString, QString>{{"ID (hidden)", id}, {"Header", ""}, {"Image", reference(uploads.at(0))},
                                             {"Question Mask", reference(id + "-Q.svg")}, {"Footer", ""},
                                             {"Remarks", ""}, {"Sources", ""}, {"Extra 1", ""}, {"Extra 2", ""},
                                             {"Answer Mask", reference(id + "-A.svg")},
                                             {"Original Mask", reference(prefix + "-O.svg")}}));
            QCOMPARE(rig.fileText(id + "-Q.svg"), ImageOcclusionService::makeQuestionMaskSVG(labels, k, true, 400, 300));
            QCOMPARE(rig.fileText(id + "-A.svg"), ImageOcclusionService::makeAnswerMaskSVG(labels, k, true, 400, 300));
            QVERIFY(note.tags.isEmpty());
        }

        // The request itself: exactly these keys, no tags.
        const QJsonObject note = rig.anki.requests("addNote").first().value("params").toObject().value("note").toObject();
        // QJsonObject keeps its keys sorted, so the expected list is alphabetical whatever order
        // the client wrote them in.
        QCOMPARE(note.keys(), (QStringList{"deckName", "fields", "modelName", "options"}));
        QCOMPARE(note.value("options").toObject(),
                 (QJsonObject{{"allowDuplicate", false}, {"duplicateScope", "deck"}}));
        QCOMPARE(note.value("fields").toObject().keys().size(), 11);
    }

    // An answer mask covers nothing when only one label is hidden, yet each note still gets its
    // own file under its own name.
    void hideOneIsTheDefaultWithEmptyAnswerMasks()
    {
        WorkflowRig rig; // no preferences stored
        rig.run();
        QCOMPARE(rig.presenter.dismissals, 1);
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 3);
        const QString original = srcOf(notes.first().fields.value("Original Mask"));
        QVERIFY2(QRegularExpression("^[0-9A-F]{32}-eo-O\\.svg$").match(original).hasMatch(), qPrintable(original));
        // Cuts the 6 characters of -O.svg and leaves the part that all mask names of the run
        // share.
        const QString prefix = original.chopped(6);
        const QString empty = ImageOcclusionService::makeOcclusionSVG("", 400, 300);
        // A set drops repeats, so a size of 3 at the end proves three different names although the
        // contents are equal.
        QSet<QString> answers;
        for (int k = 0; k < 3; ++k) {
            const auto& fields = notes.at(k).fields;
            QCOMPARE(fields.value("ID (hidden)"), prefix + "-" + QString::number(k + 1));
            QCOMPARE(srcOf(fields.value("Original Mask")), original);
            QCOMPARE(fields.value("Image"), notes.first().fields.value("Image"));
            answers.insert(srcOf(fields.value("Answer Mask")));
            QCOMPARE(rig.anki.storedMedia(srcOf(fields.value("Answer Mask"))), empty.toUtf8());
            QVERIFY(rig.anki.storedMedia(srcOf(fields.value("Question Mask"))).contains("fill=\"#FF0000\" class=\"qshape\""));
        }
        QCOMPARE(answers.size(), 3); // one file per label
    }

    void aDrawingIsStoredAsTheDrawnPicture()
    {
        WorkflowRig rig;
        const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" height=\"300\">"
                               "<rect width=\"400\" height=\"300\" fill=\"#3366CC\"/></svg>";
        rig.run(svg);
        QCOMPARE(rig.presenter.dismissals, 1);
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 3);
        // The card's picture is the drawing drawn, at its own size, so the
        // masks cover what the user sees.
        const QByteArray stored = rig.anki.storedMedia(srcOf(notes.first().fields.value("Image")));
        // The hex escape ends at P, which is no hex digit, so this compares the four bytes 0x89,
        // P, N and G that open a PNG file.
        QVERIFY(stored.startsWith("\x89PNG"));
        const QImage drawn = QImage::fromData(stored);
        QCOMPARE(drawn.size(), QSize(400, 300));
        // The centre pixel shows that the blue rect was really painted; a blank picture of the
        // right size would pass the check above.
        QCOMPARE(drawn.pixelColor(200, 150), QColor(0x33, 0x66, 0xCC));
        QVERIFY(rig.anki.storedMedia(srcOf(notes.first().fields.value("Question Mask"))).contains("viewBox=\"0 0 400 300\""));
    }

    // Anki answers with the names it stored the diagram and the first
    // masks under (other files held those asked for): every field cites
    // Anki's names.
    void everyFieldCitesTheNameAnkiStored()
    {
        WorkflowRig rig;
        rig.preferences.setImageOcclusionHideAll(true);
        // The queued replies answer the first four requests in turn: the picture, the mask of all
        // labels, and the first label's question and answer masks. Later requests get the stub's
        // usual replies, which keep the requested names.
        for (const char* stored : {"diagram-kept.jpg", "original-kept.svg", "question-kept.svg", "answer-kept.svg"})
            rig.anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", stored},
                                                                                 {"error", QJsonValue::Null}}));
        rig.run();

        QCOMPARE(rig.presenter.dismissals, 1);
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 3);
        // The picture and the mask of all labels are uploaded once and shared, so their stored
        // names must reach all three notes.
        for (const StubAnkiConnect::Note& note : notes) {
            QCOMPARE(note.fields.value("Image"), reference("diagram-kept.jpg"));
            QCOMPARE(note.fields.value("Original Mask"), reference("original-kept.svg"));
        }
        QCOMPARE(notes.first().fields.value("Question Mask"), reference("question-kept.svg"));
        QCOMPARE(notes.first().fields.value("Answer Mask"), reference("answer-kept.svg"));
        const QString second = notes.at(1).fields.value("ID (hidden)");
        QCOMPARE(notes.at(1).fields.value("Question Mask"), reference(second + "-Q.svg"));
        QCOMPARE(notes.at(1).fields.value("Answer Mask"), reference(second + "-A.svg"));
    }

    // Notes 0 to 2 come from the first run and 3 to 5 from the second, so comparing 0 with 3
    // compares the runs. The first 32 characters of the id are the part drawn anew for each run.
    void twoRunsNeverShareNames()
    {
        WorkflowRig rig;
        rig.run();
        rig.run();
        const auto notes = rig.anki.addedNotes();
        QCOMPARE(notes.size(), 6);
        QVERIFY(notes.at(0).fields.value("ID (hidden)").left(32) != notes.at(3).fields.value("ID (hidden)").left(32));
    }

    // The second of three notes is refused. The first note and the files uploaded so far stay, the
    // third label is not started, and the editor stays open with the error.
    void aFailedNoteKeepsWhatCameBefore()
    {
        WorkflowRig rig;
        int notesSeen = 0;
        // A queued reply goes to the next request whatever it asks for, so this one is queued just
        // as the second addNote comes in. Queued before the run, it would answer the upload of the
        // picture instead.
        QObject::connect(&rig.anki.server(), &StubHttpServer::requestReceived, &rig.anki.server(),
                         [&](const StubRequest& request) {
                             if (request.json().value("action").toString() == "addNote" && ++notesSeen == 2)
                                 rig.anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{
                                                                            {"result", QJsonValue()},
                                                                            {"error", "collection is not available"}}));
                         });
        rig.run();
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(rig.anki.storedMediaNames().size(), 6); // image, all labels, two pairs of masks
        QCOMPARE(rig.anki.actions().size(), 8);         // nothing after the failed note
        QCOMPARE(rig.presenter.dismissals, 0);
        QCOMPARE(rig.presenter.states.last().first, false);
        QCOMPARE(rig.presenter.states.last().second,
                 std::optional<QString>("Failed to process image: AnkiConnect error: collection is not available"));
    }

    // The number links a row to its case in the switch below. Errors about the picture itself and
    // from the recognizer are shown as they are; the others follow the words Failed to process
    // image.
    void failureSentences_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("no image at all") << 0 << "Invalid image data";
        QTest::newRow("recognizer failed") << 1 << "Vision OCR failed: engine missing";
        QTest::newRow("no text") << 2 << "Failed to process image: No text labels detected in image. Try a different image.";
        QTest::newRow("not signed in")
            << 3 << "Failed to process image: Please sign in to use AI features. Go to Settings to create an account.";
        QTest::newRow("a JPEG cut in half") << 5 << "Invalid image data";
        QTest::newRow("a picture past the bound") << 6 << "Image too large to read: 20000x20000 pixels";
    }

    void failureSentences()
    {
        QFETCH(int, failure);
        QFETCH(QString, message);
        WorkflowRig rig;
        QByteArray data = blankPng(400, 300);
        switch (failure) {
        case 0: data = "not an image"; break;
        case 1: rig.recognizer.failure = "engine missing"; break;
        case 2: rig.recognizer.results.clear(); break;
        case 3:
            // This line lies just under Aorta: its top edge is 230 + 16 = 246, only 4 below
            // Aorta's bottom edge at 250. The two form a candidate pair, and the std::nullopt
            // makes the question about them fail.
            rig.recognizer.results.append({"Aorta arch", QRectF(300, 230, 60, 16)});
            rig.grouping.answers = {std::nullopt};
            break;
        // The header survives the cut and still names the size, so the damage shows only in the
        // pixel data.
        case 5: data = encoded(noise(QSize(400, 300)), "JPEG"); data.truncate(data.size() / 2); break;
        case 6: data = pastTheBoundHeader(); break;
        }
        rig.run(data);
        // The error arrives in the same call that ends the busy state, so there are two states and
        // not three.
        QCOMPARE(rig.presenter.states.size(), 2);
        QCOMPARE(rig.presenter.states.last(), (QPair<bool, std::optional<QString>>{false, message}));
        QCOMPARE(rig.presenter.dismissals, 0);
        // Each of these failures comes before the first request, so nothing is left behind in
        // Anki.
        QVERIFY(rig.anki.actions().isEmpty());
    }
};

CARDORA_TEST(ImageOcclusionWorkflowTest)
#include "ImageOcclusionWorkflowTest.moc"
