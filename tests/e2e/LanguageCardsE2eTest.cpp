// Vocabulary and grammar cards made through the running app: the hot key
// over another program's selected word, the drafted card, a picture dragged
// onto the card's image field, Ctrl+Return, and what Anki receives.
#include "E2eTestCase.h"
#include "EncodedImages.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("secret-pass");
// What the stub's recording and spoken sentence hold; no player needs to
// make sense of them here.
const QByteArray recording = QByteArrayLiteral("ID3\x04\x00\x00 recording of mao");
// QByteArrayLiteral takes its length from the literal, so the zero bytes stay part of the data and
// comparisons cover what follows them.
const QByteArray speech = QByteArrayLiteral("ID3\x04\x00\x00 Ich habe den Hund gesehen");
// The character and ".json" are appended to this, so 猫 is asked for as the prefix followed by
// "猫.json".
const QString strokePath = QStringLiteral("/npm/hanzi-writer-data@latest/");

// Shared by the tests for both card types. Stroke order is switched on throughout, yet only the
// Chinese word is expected to yield a second note; the German and English tests count one note per
// save.
QJsonObject preferences(const QString& deck, const QString& cardType, bool ai)
{
    PreferencesManager::AppPreferences p = CardoraSandbox::cardPreferences(deck, cardType, ai);
    p.strokeOrderEnabled = true;
    p.grammarType = QStringLiteral("form");
    return p.toJson();
}

// A deck in Anki whose configuration drafts cards in that language.
void addLanguageDeck(LangCardoraSession& session, const QString& deck, const QString& language,
                     const QString& gender = QStringLiteral("m"))
{
    // The deck's name ties three things together: the deck in the Anki stub, its saved
    // configuration and the preferences written later. They have to match exactly for a card to be
    // drafted in the deck's language.
    session.sandbox.anki.addDeck(deck);
    DeckConfiguration configuration(deck);
    configuration.targetLanguage = language;
    configuration.preferredGender = gender;
    session.saveDeckConfiguration(configuration);
}

// A signed-in user whose English deck drafts vocabulary cards with the AI.
void signInWithEnglishVocabulary(LangCardoraSession& session, const QString& deck)
{
    // The gender is left at its default "m", which is why the expected sound names of these tests
    // hold "_m_", as in "en_kettle_m_audio.mp3".
    addLanguageDeck(session, deck, QStringLiteral("en"));
    session.sandbox.writePreferences(preferences(deck, QStringLiteral("Vocabulary"), true));
    session.sandbox.signIn(email, password);
}

// Wraps the text as choices[0].message.content, the shape of a chat completion. Vocabulary answers
// put labelled lines such as "BASE: 猫" in the content, while the base form answer is the bare
// word.
StubResponse completion(const QString& content)
{
    return StubResponse::json(
        QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}});
}

// A picture a user might pick for the word, as a PNG file.
const QColor pictureBackground(0xFF, 0xF4, 0xE0);
// The two colours serve twice: they paint the picture and later tell whether the browser has drawn
// it on the screen. Changing them also changes what the pixel check can tell apart from an empty
// page.
const QColor pictureCat(0xF0, 0x8A, 0x24);

// Gives the same PNG twice, as bytes for comparing with what Anki stored and as a file to drag.
// The file is always named cat.png, so a second call for one folder would overwrite it, and it
// lives only as long as the folder.
QString writePicture(const QTemporaryDir& folder, QByteArray* bytes)
{
    QImage image(240, 180, QImage::Format_RGB32);
    image.fill(pictureBackground);
    {
        // The inner block ends the painter before the image is encoded, so painting is finished
        // when save() reads the pixels.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(pictureCat);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(60, 50, 120, 100));
        painter.drawPolygon(QPolygon({QPoint(70, 70), QPoint(80, 20), QPoint(110, 55)}));
        painter.drawPolygon(QPolygon({QPoint(170, 70), QPoint(160, 20), QPoint(130, 55)}));
    }
    // The bytes are encoded once and then written out, so the file and the caller's copy are
    // identical and exact comparisons hold.
    QBuffer buffer(bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString path = folder.filePath(QStringLiteral("cat.png"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(*bytes);
    return path;
}

// A body without the key gives an empty string, which matches none of the types the handlers test
// for.
QString bodyType(const StubRequest& request)
{
    return request.json().value(QStringLiteral("requestType")).toString();
}

QJsonObject payloadOf(const StubRequest& request)
{
    return request.json().value(QStringLiteral("payload")).toObject();
}

// The requests of one type made to the backend's function, in order.
QList<QJsonObject> payloads(const StubBackend& backend, const QString& type)
{
    // Requests of other types are skipped and the order of arrival is kept. With lang_card,
    // pronunciation, lang_card as the calls, asking for "lang_card" gives the first and third
    // payloads.
    QList<QJsonObject> out;
    for (const StubRequest& call : backend.functionCalls()) {
        if (bodyType(call) == type)
            out << payloadOf(call);
    }
    return out;
}

} // namespace

// Each test owns its session and so its own sandbox, and they share one course. Decks,
// preferences, sign-in and stub answers are set up before start(); then a word is selected, the
// printed lines show when the draft is ready, and Ctrl+Return saves. The number of added notes is
// the signal that the save reached Anki, and only after it are notes, media names and bytes
// compared.
class LanguageCardsE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    // A Chinese word: its card with the recording and the picture, then the
    // stroke-order card, both in the deck.
    void chineseWordBecomesAVocabularyCardWithSoundPictureAndStrokeOrder()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("中文");
        // The gender "f" differs from the helper's default, so finding it in the lookup and in the
        // sound's name shows that the deck's own setting was used.
        addLanguageDeck(session, deck, QStringLiteral("zh"), QStringLiteral("f"));
        sandbox.writePreferences(preferences(deck, QStringLiteral("Vocabulary"), true));
        sandbox.signIn(email, password);

        // The AI's card, then a speaker's recording on the backend's host.
        sandbox.backend.server().route("GET", QStringLiteral("/audio/mao.mp3"),
                                       StubResponse::text(recording, 200, "audio/mpeg"));
        // The stub server supplies the address, so it is read here and copied into the handler.
        // The handler lives in the session, which is declared earlier and therefore outlives this
        // string.
        const QString recordingUrl = sandbox.backend.server().url(QStringLiteral("/audio/mao.mp3")).toString();
        sandbox.backend.setFunctionHandler(
            [recordingUrl](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
                const QString type = bodyType(request);
                // The base form and the pinyin become the first two lines of the note's front. The
                // translation appears in neither note, because the expected back holds only the
                // picture.
                if (type == QLatin1String("lang_card"))
                    return completion(QStringLiteral("BASE: 猫\nPINYIN: māo\nTRANSLATION: cat"));
                if (type == QLatin1String("pronunciation"))
                    return StubResponse::json(QJsonObject{{"pathmp3", recordingUrl}, {"code", "zh"}});
                return std::nullopt;
            });
        // The stroke data of the character, on the CDN's stand-in.
        StubHttpServer strokeData;
        strokeData.setHandler([](const StubRequest& request) -> std::optional<StubResponse> {
            // Only the one character is known here; a request for another character or a
            // differently built path gets 404, and the diagram checked later could not be made.
            if (request.path != strokePath + QStringLiteral("猫.json"))
                return StubResponse::text("Not Found", 404);
            // Strokes and medians run in parallel, three of each, so the entry at one index
            // describes the same stroke in both. The second path is looked for word for word in
            // the stored diagram.
            return StubResponse::json(QJsonObject{
                {"strokes", QJsonArray{"M 200 700 Q 400 600 500 400", "M 300 300 L 700 300", "M 500 100 L 500 800"}},
                {"medians", QJsonArray{QJsonArray{QJsonArray{200, 700}, QJsonArray{500, 400}},
                                       QJsonArray{QJsonArray{300, 300}, QJsonArray{700, 300}},
                                       QJsonArray{QJsonArray{500, 100}, QJsonArray{500, 800}}}},
            });
        });

        QProcessEnvironment environment;
        // The address has to be in the environment before start(), which hands it to the new
        // process.
        environment.insert(QStringLiteral("CARDORA_STROKE_DATA_URL"), strokeData.url().toString());
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("猫")), qPrintable(session.failure()));

        // The card is drafted and its recording fetched and played.
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("Playing pronunciation audio: "))
                                      || session.cardora().hasLine(QStringLiteral("Failed to play pronunciation audio")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        // Playing comes after both requests, so the lists can be read without a further wait. A
        // failed playback is accepted as well, since the recording holds no real sound. One draft
        // and one lookup show that the word was not asked for twice.
        const QList<QJsonObject> drafts = payloads(sandbox.backend, QStringLiteral("lang_card"));
        QCOMPARE(drafts.size(), 1);
        QCOMPARE(drafts.first().value(QStringLiteral("word")).toString(), QStringLiteral("猫"));
        QCOMPARE(drafts.first().value(QStringLiteral("languageCode")).toString(), QStringLiteral("zh"));
        const QList<QJsonObject> lookups = payloads(sandbox.backend, QStringLiteral("pronunciation"));
        QCOMPARE(lookups.size(), 1);
        QCOMPARE(lookups.first().value(QStringLiteral("word")).toString(), QStringLiteral("猫"));
        QCOMPARE(lookups.first().value(QStringLiteral("gender")).toString(), QStringLiteral("f"));

        // The user drags a picture onto the card's image field.
        QTemporaryDir pictures;
        // The folder has to stay until the picture is loaded, since the drag carries only a link
        // to the file in it.
        QByteArray picture;
        const QString pictureFile = writePicture(pictures, &picture);
        // The editor's label for the field can be either of these; the more specific one is tried
        // first.
        QVERIFY2(session.dragPictureOntoField(pictureFile, {QStringLiteral("Image (Back)"), QStringLiteral("Image")}),
                 qPrintable(session.failure()));
        // The drop only hands over the link. Saving before this line appears could send the card
        // without its picture.
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        // Keys go to the window that has the focus, and the drag involved another program's
        // window, so the editor must be active again before Ctrl+Return.
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));

        // The recording and the picture go up, then the card; then the
        // stroke diagram and its card.
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 2, waitLimitMs);
        // The list is in order of upload: sound, picture, diagram. The checks by index below
        // depend on that order.
        const QStringList media = sandbox.anki.storedMediaNames();
        QCOMPARE(media.size(), 3);
        const QString audio = media.at(0);
        const QString image = media.at(1);
        const QString diagram = media.at(2);
        // The name is built from language, base form and gender: "zh", "猫" and "f" give
        // zh_猫_f_audio.mp3. The picture's name leaves the gender out.
        QCOMPARE(audio, QStringLiteral("zh_猫_f_audio.mp3"));
        QCOMPARE(image, QStringLiteral("zh_猫_image.jpg"));
        // The middle of the diagram's name is left open here, and the name actually stored is used
        // below to check the second note's link.
        QVERIFY2(diagram.startsWith(QLatin1String("stroke_")) && diagram.endsWith(QLatin1String(".svg")),
                 qPrintable(diagram));
        QCOMPARE(sandbox.anki.storedMedia(audio), recording);
        // The picture arrives byte for byte as it was dragged; the .jpg ending of its name does
        // not mean it was encoded again.
        QCOMPARE(sandbox.anki.storedMedia(image), picture);
        const QByteArray svg = sandbox.anki.storedMedia(diagram);
        QVERIFY2(svg.startsWith("<svg") && svg.contains("M 300 300 L 700 300"), svg.constData());
        QCOMPARE(strokeData.requestCount(strokePath + QStringLiteral("猫.json")), 1);
        const QStringList actions = sandbox.anki.actions();
        // Media must be stored before the note that cites it. If the first addNote is at index 7,
        // mid(5, 5) covers indexes 5 to 9: two uploads, the note, the diagram and the second note.
        // Another action in between would make the comparison fail.
        const auto firstNote = actions.indexOf(QStringLiteral("addNote"));
        QCOMPARE(actions.mid(firstNote - 2, 5), (QStringList{"storeMediaFile", "storeMediaFile", "addNote",
                                                             "storeMediaFile", "addNote"}));

        const StubAnkiConnect::Note word = sandbox.anki.addedNotes().at(0);
        QCOMPARE(word.model, QStringLiteral("Basic (and reversed card)"));
        QCOMPARE(word.deck, deck);
        QCOMPARE(word.fields.value(QStringLiteral("Front")), QStringLiteral("猫<br>māo<br>[sound:zh_猫_f_audio.mp3]"));
        QCOMPARE(word.fields.value(QStringLiteral("Back")), QStringLiteral("<img src=\"zh_猫_image.jpg\">"));
        // The second note asks for the writing, so its front gives pinyin, sound and picture but
        // not the character, and its back is only the diagram. It reuses the sound and picture
        // uploaded for the first note, hence three uploads and not five.
        const StubAnkiConnect::Note strokes = sandbox.anki.addedNotes().at(1);
        QCOMPARE(strokes.model, QStringLiteral("Basic"));
        QCOMPARE(strokes.deck, deck);
        QCOMPARE(strokes.fields.value(QStringLiteral("Front")),
                 QStringLiteral("māo<br>[sound:zh_猫_f_audio.mp3]<br><img src=\"zh_猫_image.jpg\">"));
        QCOMPARE(strokes.fields.value(QStringLiteral("Back")), QStringLiteral("<img src=\"%1\">").arg(diagram));

        // A second later the editor is gone.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
    }

    // The road the editor offers: Tab from the word opens the image search
    // beside the editor, and the user drags a picture out of the page onto
    // the image field.
    void germanWordTakesItsPictureFromTheImageSearchWindow()
    {
        // The browser is a separate program looked for beside the cardora binary. Without it the
        // test is skipped, since it cannot open the search window.
        const QString helper = QFileInfo(QStringLiteral(CARDORA_BINARY)).absolutePath() + QStringLiteral("/cardora-browser");
        if (!QFileInfo(helper).isExecutable())
            QSKIP("cardora-browser is not built (no QtWebEngine)");
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Deutsch");
        addLanguageDeck(session, deck, QStringLiteral("de"));
        sandbox.writePreferences(preferences(deck, QStringLiteral("Vocabulary"), true));
        // Both windows where an earlier run left them, side by side.
        session.editPreferences([](PreferencesManager& p) {
            // The browser covers x from 20 to 620 and the editor starts at 660, which leaves 40
            // pixels between them before frames are counted. If they overlapped, the picture or
            // the image field could be hidden from the drag.
            p.setMainWindowPosition(QPointF(660, 100));
            p.setBrowserWindowPosition(QPointF(20, 20));
            p.setBrowserWindowSize(QSizeF(600, 500));
        });
        sandbox.signIn(email, password);
        // Every request but the draft gets 404, so this card has no sound. That is why the front
        // ends after the IPA line and the picture is the only file Anki receives.
        sandbox.backend.setFunctionHandler([](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            if (bodyType(request) == QLatin1String("lang_card"))
                return completion(QStringLiteral("BASE: das Haus\nIPA: haʊs\nTRANSLATION: house"));
            return StubResponse::json(QJsonObject{{"error", "No pronunciation found"}}, 404);
        });
        // The image search's stand-in: one large picture at the top left.
        QTemporaryDir pictures;
        QByteArray picture;
        // Only the bytes are needed here, because the picture is served by the stub site and not
        // dragged from the file.
        writePicture(pictures, &picture);
        StubHttpServer site;
        site.route("GET", QStringLiteral("/search"),
                   StubResponse::text("<html><body style=\"margin:0\"><img src=\"/picture.png\" "
                                      "style=\"width:400px;height:300px\"></body></html>",
                                      200, "text/html"));
        site.route("GET", QStringLiteral("/picture.png"), StubResponse::text(picture, 200, "image/png"));
        site.route("GET", QStringLiteral("/favicon.ico"), StubResponse::empty(404));

        QProcessEnvironment environment;
        // The app gets the site's root address and asks for /search below it, the path routed
        // above.
        environment.insert(QStringLiteral("CARDORA_IMAGE_SEARCH_URL"), site.url().toString());
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        // The selected word is the plural while the draft's base form is "das Haus", so the search
        // request shows which of the two is used.
        QVERIFY2(session.showEditorFor(QStringLiteral("Häuser")), qPrintable(session.failure()));
        QTRY_VERIFY2_WITH_TIMEOUT(session.shows(QStringLiteral("house")),
                                  qPrintable(LangAccessibleTree(session.cardora().processId()).dump() + u'\n'
                                             + session.cardora().lines().join(u'\n')), waitLimitMs);

        // Tab from the word: the search for its base form opens.
        desktop::pressKeys(QStringLiteral("Tab"));
        QTRY_COMPARE_WITH_TIMEOUT(site.requestCount(QStringLiteral("/search")), 1, waitLimitMs);
        // The list is compared in order, so the parameters must come as q, tbm, safe. Full
        // decoding makes the space in "das Haus" compare as a space, however it was written in the
        // address.
        QCOMPARE(site.requests(QStringLiteral("/search")).first().query.queryItems(QUrl::FullyDecoded),
                 (QList<QPair<QString, QString>>{{"q", "das Haus"}, {"tbm", "isch"}, {"safe", "active"}}));
        const QString title = QStringLiteral("Google Images - das Haus");
        QTRY_COMPARE_WITH_TIMEOUT(desktop::visibleWindowsNamed(title).size(), 1, waitLimitMs);
        // At least one request is enough, as the browser may fetch the picture more than once.
        QTRY_VERIFY_WITH_TIMEOUT(site.requestCount(QStringLiteral("/picture.png")) >= 1, waitLimitMs);
        const auto browser = desktop::windowGeometry(desktop::visibleWindowsNamed(title).first());
        QVERIFY(browser);
        // Positions of the browser and the field are read once and used for the whole drag, so
        // neither window may move after this.
        const auto field = session.fieldUnder({QStringLiteral("Image (Back)"), QStringLiteral("Image")});
        QVERIFY2(field, qPrintable(LangAccessibleTree(session.cardora().processId()).dump()));

        // The page is drawn a moment after it loaded; the drag needs the
        // picture under the pointer, and each step needs the page's answer.
        const QPoint from = browser->topLeft() + QPoint(120, 160);
        const auto pictureShown = [&] {
            const QColor shown = desktop::pixelAt(from);
            // Adds up the differences in red, green and blue. A white page against the background
            // colour gives 0 + 11 + 31 = 42, which is not below 40, so an empty page does not pass
            // for the picture. A limit above 42 would let it through.
            const auto near = [&](QColor colour) {
                return std::abs(shown.red() - colour.red()) + std::abs(shown.green() - colour.green())
                           + std::abs(shown.blue() - colour.blue())
                       < 40;
            };
            // The point may fall on the cat or beside it, depending on how much of the window lies
            // above the page, so either colour counts.
            return near(pictureBackground) || near(pictureCat);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(pictureShown(), qPrintable(desktop::pixelAt(from).name()), waitLimitMs);
        // One xdotool call holds the whole drag. The button goes down on the picture and a short
        // move of 20 by 10 begins the drag. The pointer then nears the field in steps, 100 pixels
        // to the left, 10 pixels off and the centre, so that the field sees the drag come and move
        // before the button is released.
        desktop::xdotool({"mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3",
                          "mousedown", "1", "sleep", "0.3", "mousemove", QString::number(from.x() + 20),
                          QString::number(from.y() + 10), "sleep", "0.3", "mousemove",
                          QString::number(field->center().x() - 100), QString::number(field->center().y()), "sleep",
                          "0.3", "mousemove", QString::number(field->center().x() - 10),
                          QString::number(field->center().y() - 10), "sleep", "0.3", "mousemove",
                          QString::number(field->center().x()), QString::number(field->center().y()), "sleep", "0.5",
                          "mouseup", "1"});
        // Either line will do: the test does not lay down whether the page's drag gives cardora a
        // local image or one to download.
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image"))
                                      || session.cardora().hasLine(QStringLiteral("✅ Downloaded image")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));

        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        // The space of the base form is dropped, so "das Haus" becomes "dasHaus" in the name, and
        // the single entry confirms that no sound went up.
        QCOMPARE(sandbox.anki.storedMediaNames(), QStringList{QStringLiteral("de_dasHaus_image.jpg")});
        // The bytes equal those the site served, so the full picture was stored and not a scaled
        // drag image or thumbnail.
        QCOMPARE(sandbox.anki.storedMedia(QStringLiteral("de_dasHaus_image.jpg")), picture);
        const StubAnkiConnect::Note word = sandbox.anki.addedNotes().first();
        QCOMPARE(word.fields.value(QStringLiteral("Front")), QStringLiteral("das Haus<br>haʊs"));
        QCOMPARE(word.fields.value(QStringLiteral("Back")), QStringLiteral("<img src=\"de_dasHaus_image.jpg\">"));
        // Saving closes the editor, and with it the image search.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        // The search window belongs to a separate program, so its closing is waited for on its
        // own.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(title).isEmpty(), waitLimitMs);
    }

    // "Apfel" with a JPEG in one deck; cardora started again with its media
    // cache emptied (disposable, and never there on a second computer that
    // syncs the collection); "Apfel" with a PNG in another deck. Both ask
    // Anki for the word's name: the second gets a name of Anki's, and each
    // note shows its own picture.
    void aWordsSecondPictureNeverReplacesItsFirst()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QStringList decks{QStringLiteral("Deutsch"), QStringLiteral("Obst")};
        // Both decks share one language and the AI gives one base form, so both cards ask for the
        // same file name. The decks differ so that each note can be told by where it landed.
        for (const QString& deck : decks)
            addLanguageDeck(session, deck, QStringLiteral("de"));
        sandbox.writePreferences(preferences(decks.first(), QStringLiteral("Vocabulary"), true));
        sandbox.signIn(email, password);
        sandbox.backend.setFunctionHandler([](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            if (bodyType(request) == QLatin1String("lang_card"))
                return completion(QStringLiteral("BASE: Apfel\nIPA: ˈapfəl\nTRANSLATION: apple"));
            return StubResponse::json(QJsonObject{{"error", "No pronunciation found"}}, 404);
        });
        QTemporaryDir pictures;
        QByteArray png;
        const QString pngFile = writePicture(pictures, &png);
        // The two pictures differ in content and format, so a mix-up shows in the byte comparison
        // at the end.
        const QByteArray jpeg = encoded(darkAboveLight(QSize(240, 180)), "JPEG");
        const QString jpegFile = pictures.filePath(QStringLiteral("apfel.jpg"));
        {
            // Leaving the block closes the file, so its whole content is on disk before cardora
            // reads it.
            QFile file(jpegFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(jpeg), jpeg.size());
        }
        const QString mediaFolder = sandbox.cacheHome() + QStringLiteral("/CardoraLangMedia");

        const QStringList files{jpegFile, pngFile};
        // The first round saves the JPEG in "Deutsch", the second the PNG in "Obst" with a new
        // process.
        for (int k = 0; k < 2; ++k) {
            if (k == 1) {
                // The process ends before its cache is emptied and its settings are changed, so
                // the running copy cannot write either again.
                session.stop();
                QDir media(mediaFolder);
                // The files are removed one by one, hidden ones too, and the folder itself stays.
                // Nothing local is left to tell the second run that the name was used.
                for (const QString& name : media.entryList(QDir::Files | QDir::Hidden))
                    QVERIFY(media.remove(name));
                // The new process takes its deck from this setting, which moves the second card
                // from "Deutsch" to "Obst".
                session.editPreferences([&decks](PreferencesManager& p) { p.setLastUsedDeck(decks.last()); });
            }
            QVERIFY2(session.start(), qPrintable(session.failure()));
            QVERIFY2(session.showEditorFor(QStringLiteral("Äpfel")), qPrintable(session.failure()));
            QTRY_VERIFY2_WITH_TIMEOUT(session.shows(QStringLiteral("apple")),
                                      qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
            QVERIFY2(session.dragPictureOntoField(files.at(k), {QStringLiteral("Image (Back)"), QStringLiteral("Image")}),
                     qPrintable(session.failure()));
            // The lines belong to the process just started, so the same message from the first
            // round cannot end this wait early.
            QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")),
                                      qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
            QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
            desktop::pressKeys(QStringLiteral("ctrl+Return"));
            // Anki's stub lives on across both rounds, so the count grows from 1 to 2.
            QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), k + 1, waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        }

        // Both asked for the word's name, and Anki kept what it held.
        const QString asked = QStringLiteral("de_Apfel_image.jpg");
        const QList<QJsonObject> uploads = sandbox.anki.requests(QStringLiteral("storeMediaFile"));
        QCOMPARE(uploads.size(), 2);
        for (const QJsonObject& upload : uploads) {
            const QJsonObject params = upload.value(QStringLiteral("params")).toObject();
            QCOMPARE(params.value(QStringLiteral("filename")).toString(), asked);
            // The flag has to be sent explicitly: a missing key reads as undefined, which is not
            // equal to false. AnkiConnect replaces an existing file of the same name unless it is
            // told not to.
            QCOMPARE(params.value(QStringLiteral("deleteExisting")), QJsonValue(false));
        }
        const QList<StubAnkiConnect::Note> notes = sandbox.anki.addedNotes();
        QCOMPARE(notes.at(0).deck, decks.first());
        QCOMPARE(notes.at(1).deck, decks.last());
        QCOMPARE(notes.at(0).fields.value(QStringLiteral("Back")), QStringLiteral("<img src=\"%1\">").arg(asked));
        // The pattern spans the whole field, so the back must be one image and nothing else. The
        // name is captured instead of expected, as Anki picks it when the asked one is taken.
        const QRegularExpression picture(QStringLiteral("^<img src=\"([^\"]+)\">$"));
        const QString second = picture.match(notes.at(1).fields.value(QStringLiteral("Back"))).captured(1);
        // An empty capture means that the field had another form, and the asked name would mean
        // that the second note shows the first picture.
        QVERIFY2(!second.isEmpty() && second != asked, qPrintable(notes.at(1).fields.value(QStringLiteral("Back"))));
        // The name check alone would miss an overwritten file; comparing the bytes proves that the
        // first picture survived the second upload.
        QCOMPARE(sandbox.anki.storedMedia(asked), jpeg);
        QCOMPARE(sandbox.anki.storedMedia(second), png);
    }

    // "co-op", then, with cardora started again over the same media cache,
    // "coop": both clean to one file name, and each has its own recording.
    // The second is fetched, cached under a name of its own and played from
    // there; each note cites its own word's sound.
    void wordsThatCleanAlikeKeepTheirOwnSounds()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("English");
        signInWithEnglishVocabulary(session, deck);

        const QStringList words{QStringLiteral("co-op"), QStringLiteral("coop")};
        // The space after the last \x00 ends the escape. Without it the "c" of the word would be
        // read as another hexadecimal digit.
        const QList<QByteArray> sounds{QByteArrayLiteral("ID3\x04\x00\x00 co-op, said"),
                                       QByteArrayLiteral("ID3\x04\x00\x00 coop, said")};
        QHash<QString, QString> recordingUrls;
        for (int k = 0; k < 2; ++k) {
            // The paths are numbered, not named after the words, so the address gives no hint by
            // which the two recordings could be told apart.
            const QString path = QStringLiteral("/audio/%1.mp3").arg(k);
            sandbox.backend.server().route("GET", path, StubResponse::text(sounds.at(k), 200, "audio/mpeg"));
            recordingUrls.insert(words.at(k), sandbox.backend.server().url(path).toString());
        }
        sandbox.backend.setFunctionHandler(
            [recordingUrls](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
                // The draft repeats the selected word as its base form, so "co-op" keeps its
                // hyphen on the card. A recording is handed out only for the exact word, and a
                // lookup for a cleaned form of "co-op" would get the wrong sound or none.
                const QString word = payloadOf(request).value(QStringLiteral("word")).toString();
                if (bodyType(request) == QLatin1String("lang_card"))
                    return completion(QStringLiteral("BASE: %1\nIPA: ˈkoʊ.ɒp\nTRANSLATION: Genossenschaft").arg(word));
                if (bodyType(request) == QLatin1String("pronunciation") && recordingUrls.contains(word))
                    return StubResponse::json(QJsonObject{{"pathmp3", recordingUrls.value(word)}, {"code", "en"}});
                return std::nullopt;
            });
        const QString mediaFolder = sandbox.cacheHome() + QStringLiteral("/CardoraLangMedia");

        for (int k = 0; k < 2; ++k) {
            // Only the process is ended here. The cache folder is left alone, so the second word
            // meets the first one's file under the name it would take itself.
            if (k == 1)
                session.stop();
            QVERIFY2(session.start(), qPrintable(session.failure()));
            QVERIFY2(session.showEditorFor(words.at(k)), qPrintable(session.failure()));
            QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("Playing pronunciation audio: "))
                                          || session.cardora().hasLine(QStringLiteral("Failed to play pronunciation audio")),
                                      qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
            QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
            desktop::pressKeys(QStringLiteral("ctrl+Return"));
            QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), k + 1, waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);

            // The file the card played (when this desktop plays sound at
            // all) is the one that went up to Anki.
            const QList<QJsonObject> uploads = sandbox.anki.requests(QStringLiteral("storeMediaFile"));
            // One upload per round, so last() is the sound of the current word.
            QCOMPARE(uploads.size(), k + 1);
            const QString asked =
                uploads.last().value(QStringLiteral("params")).toObject().value(QStringLiteral("filename")).toString();
            // The file name is checked only when playback began; on a desktop without sound the
            // other message appears and there is no name to compare.
            if (session.cardora().hasLine(QStringLiteral("Playing pronunciation audio: ")))
                QVERIFY2(session.cardora().hasLine(QStringLiteral("🔊 Playing pronunciation audio: ") + asked),
                         qPrintable(session.cardora().lines().join(u'\n')));
            // The cached file has the name sent to Anki and holds this round's recording. In the
            // second round a reused file of "co-op" would show here by its bytes.
            QFile cached(mediaFolder + u'/' + asked);
            QVERIFY2(cached.open(QIODevice::ReadOnly), qPrintable(asked));
            QCOMPARE(cached.readAll(), sounds.at(k));
        }

        // Two lookups show that the second word was not answered from the first one's cached
        // sound.
        QCOMPARE(payloads(sandbox.backend, QStringLiteral("pronunciation")).size(), 2);
        const QList<StubAnkiConnect::Note> notes = sandbox.anki.addedNotes();
        // For "co-op<br>ˈkoʊ.ɒp<br>[sound:en_coop_m_audio.mp3]" the first group is "co-op" and the
        // second the file name. The anchors require three lines with the sound at the end.
        const QRegularExpression sound(QStringLiteral("^(.*)<br>.*<br>\\[sound:([^\\]]+)\\]$"));
        QString cited[2];
        for (int k = 0; k < 2; ++k) {
            const QRegularExpressionMatch match = sound.match(notes.at(k).fields.value(QStringLiteral("Front")));
            QVERIFY2(match.hasMatch(), qPrintable(notes.at(k).fields.value(QStringLiteral("Front"))));
            QCOMPARE(match.captured(1), words.at(k));
            cited[k] = match.captured(2);
            // The name is followed from the note to the stored file, so this checks what a learner
            // would hear and not just that two files exist.
            QCOMPARE(sandbox.anki.storedMedia(cited[k]), sounds.at(k));
        }
        // The first keeps the name a word alone always had; the second has its own.
        QCOMPARE(cited[0], QStringLiteral("en_coop_m_audio.mp3"));
        // The second name puts 16 hexadecimal digits between the gender and "_audio". Their value
        // is left open; the form alone tells it from the first word's name.
        QVERIFY2(QRegularExpression(QStringLiteral("^en_coop_m_[0-9a-f]{16}_audio\\.mp3$")).match(cited[1]).hasMatch(),
                 qPrintable(cited[1]));
    }

    // The media cache is emptied (it may be, at any time) while the card
    // waits: the save still brings the note with the word's sound to Anki.
    void aCardIsSavedAfterTheMediaCacheWasEmptied()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("English");
        signInWithEnglishVocabulary(session, deck);
        const QByteArray sound = QByteArrayLiteral("ID3\x04\x00\x00 kettle, said");
        sandbox.backend.server().route("GET", QStringLiteral("/audio/kettle.mp3"),
                                       StubResponse::text(sound, 200, "audio/mpeg"));
        const QString recordingUrl = sandbox.backend.server().url(QStringLiteral("/audio/kettle.mp3")).toString();
        // The recording is given for any word looked up, so the name built from "kettle" and not
        // from the selected "kettles" is what shows the base form in use.
        sandbox.backend.setFunctionHandler(
            [recordingUrl](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
                if (bodyType(request) == QLatin1String("lang_card"))
                    return completion(QStringLiteral("BASE: kettle\nIPA: ˈkɛt.əl\nTRANSLATION: Wasserkocher"));
                if (bodyType(request) == QLatin1String("pronunciation"))
                    return StubResponse::json(QJsonObject{{"pathmp3", recordingUrl}, {"code", "en"}});
                return std::nullopt;
            });
        const QString mediaFolder = sandbox.cacheHome() + QStringLiteral("/CardoraLangMedia");

        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("kettles")), qPrintable(session.failure()));
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("Playing pronunciation audio: "))
                                      || session.cardora().hasLine(QStringLiteral("Failed to play pronunciation audio")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        const QString name = QStringLiteral("en_kettle_m_audio.mp3");
        // Waiting for playback and finding the file first makes the removal meaningful. If the
        // sound had not been cached yet, it could still be written afterwards and the save would
        // pass untested.
        QVERIFY(QFileInfo::exists(mediaFolder + u'/' + name));
        // The folder goes along with its files while cardora keeps running, which is harsher than
        // emptying it between runs: the save can rely neither on the file nor on the folder.
        QVERIFY(QDir(mediaFolder).removeRecursively());

        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().first();
        QCOMPARE(note.deck, deck);
        QCOMPARE(note.fields.value(QStringLiteral("Front")),
                 QStringLiteral("kettle<br>ˈkɛt.əl<br>[sound:%1]").arg(name));
        // The note's link is not enough, as it could point at a missing file; the stored bytes
        // show that the sound reached Anki.
        QCOMPARE(sandbox.anki.storedMedia(name), sound);
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
    }

    // A German sentence: the user marks the word to practise and presses
    // Tab; the card asks for its base form and carries the spoken sentence.
    void grammarCardCarriesTheSpokenSentence()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Deutsch");
        addLanguageDeck(session, deck, QStringLiteral("de"));
        // Drafting by AI is off here, and still the base form and the spoken sentence are asked of
        // the backend.
        sandbox.writePreferences(preferences(deck, QStringLiteral("Grammar"), false));
        sandbox.signIn(email, password);
        sandbox.backend.setFunctionHandler([](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
            const QString type = bodyType(request);
            // The base form comes as a bare word without labels, unlike a vocabulary draft. The
            // speech comes inside the JSON as base64, so no recording address has to be served.
            if (type == QLatin1String("base_form"))
                return completion(QStringLiteral("sehen"));
            if (type == QLatin1String("text_to_speech"))
                return StubResponse::json(
                    QJsonObject{{"audioContent", QString::fromLatin1(speech.toBase64())}, {"voice", "de-DE"}});
            return std::nullopt;
        });

        QVERIFY2(session.start(), qPrintable(session.failure()));
        const QString sentence = QStringLiteral("Ich habe den Hund gesehen");
        QVERIFY2(session.showEditorFor(sentence), qPrintable(session.failure()));
        // The sentence waits in the answer field with the cursor at its end.
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Overlay window shown")), waitLimitMs);
        // End puts the cursor behind "gesehen" whatever its place before, Ctrl+Shift+Left marks
        // that one word, and Tab leaves the field. In another order a different word, or none,
        // would be marked.
        desktop::pressKeys(QStringLiteral("End"));
        desktop::pressKeys(QStringLiteral("ctrl+shift+Left"));
        desktop::pressKeys(QStringLiteral("Tab"));

        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ [TTS] Updated back text with audio")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        // Speech and base form are separate requests, so both are waited for before saving. A card
        // saved after only one of them could lack its sound or its hint.
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("↳ Updated with base form: sehen")), waitLimitMs);
        const QList<QJsonObject> spoken = payloads(sandbox.backend, QStringLiteral("text_to_speech"));
        QCOMPARE(spoken.size(), 1);
        // The whole object is compared, so an extra key would fail too. The text is the full
        // sentence with the marked word still in it, not the version with the gap.
        QCOMPARE(spoken.first(), (QJsonObject{{"text", sentence}, {"languageCode", "de"}, {"gender", "m"}}));
        const QList<QJsonObject> baseForms = payloads(sandbox.backend, QStringLiteral("base_form"));
        QCOMPARE(baseForms.size(), 1);
        // Only the marked word is looked up, which confirms that the key presses selected
        // "gesehen" and nothing beside it.
        QCOMPARE(baseForms.first().value(QStringLiteral("word")).toString(), QStringLiteral("gesehen"));

        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const QStringList media = sandbox.anki.storedMediaNames();
        QCOMPARE(media.size(), 1);
        const QString audio = media.first();
        // Only the language at the start and the gender at the end of the name are fixed; the part
        // between is left open and the stored name is used below.
        QVERIFY2(audio.startsWith(QLatin1String("de_")) && audio.endsWith(QLatin1String("_m_audio.mp3")),
                 qPrintable(audio));
        QCOMPARE(sandbox.anki.storedMedia(audio), speech);
        const StubAnkiConnect::Note card = sandbox.anki.addedNotes().first();
        QCOMPARE(card.model, QStringLiteral("Basic"));
        QCOMPARE(card.deck, deck);
        // The marked word turns into the gap and its base form follows as the hint: "gesehen"
        // becomes "___" with "(sehen)" on the next line. The back then gives the full sentence and
        // its sound.
        QCOMPARE(card.fields.value(QStringLiteral("Front")), QStringLiteral("Ich habe den Hund ___<br>(sehen)"));
        QCOMPARE(card.fields.value(QStringLiteral("Back")), sentence + QStringLiteral("<br><br>[sound:%1]").arg(audio));
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
    }
};

// The class uses Q_OBJECT inside a source file, so its generated moc code is included below, after
// the class is complete.
CARDORA_TEST(LanguageCardsE2eTest)
#include "LanguageCardsE2eTest.moc"
