// Cardora makes the threads it works with when it starts, its libraries'
// included: after each of the roads a user takes, the running app has no
// thread more than it had once started. A thread made later is one the
// system may refuse at its user's limit of tasks.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "ProcessProbe.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Each test prepares a sandbox and its stub servers, starts the app, and stores the names of the
// app's threads in m_started. It then drives the app with real keys and drags, waits for a log
// line, a window or a request that shows a step has happened, and calls noThreadMore. All checks
// in a test use the same baseline, so a thread left by an early step would still count against the
// later ones. Stub answers and preferences have to be in place before the start, and the baseline
// has to be read before the first step.
const QString email = QStringLiteral("ada@example.com");
const QString password = QStringLiteral("secret-pass");
const QString settingsTitle = QStringLiteral("Cardora - Settings");
// QByteArrayLiteral takes the length from the literal, so the zero bytes stay in; a plain const
// char* conversion would stop at the first one.
const QByteArray recording = QByteArrayLiteral("ID3\x04\x00\x00 recording of mao");

// Longer than Qt keeps an idle lookup thread (30 s) or connection.
constexpr int idleMs = 125'000;

StubResponse completion(const QString& content)
{
    return StubResponse::json(
        QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}});
}

// A body without the field gives an empty string, which matches none of the types the handler
// below answers.
QString bodyType(const StubRequest& request)
{
    return request.json().value(QStringLiteral("requestType")).toString();
}

// The address with its host given by name, as a user's backend is.
QString byName(QUrl url)
{
    // Only the host changes; scheme, port and path stay, so the stub server is still reached. A
    // name makes Qt do a host lookup, which a numeric address would not need.
    url.setHost(QStringLiteral("localhost"));
    return url.toString();
}

// The picture lies in the caller's temporary folder and goes with it, so that folder has to
// outlive every use of the returned path.
QString writePicture(const QTemporaryDir& folder)
{
    QImage image(240, 180, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the background is filled before anything is drawn.
    image.fill(QColor(0xFF, 0xF4, 0xE0));
    QPainter painter(&image);
    painter.setBrush(QColor(0xF0, 0x8A, 0x24));
    painter.drawEllipse(QRect(60, 50, 120, 100));
    painter.end();
    const QString path = folder.filePath(QStringLiteral("cat.png"));
    image.save(path, "PNG");
    return path;
}

} // namespace

class ThreadCountE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    // The baseline, set anew by each test once its app has started. While it is empty, any running
    // thread would fail the check.
    QStringList m_started;

    // No thread more than right after the start.
    bool noThreadMore(qint64 pid, const QString& road)
    {
        // Only the counts decide: with 12 threads at the start, 12 now pass even if a name
        // differs, and 13 fail. The names serve the warning, where the two lists can be compared.
        const QStringList now = threadNames(pid);
        if (now.size() <= m_started.size())
            return true;
        qWarning("%s", qPrintable(QStringLiteral("after %1: %2 threads (%3); after the start: %4 (%5)")
                                      .arg(road)
                                      .arg(now.size())
                                      .arg(now.join(u','))
                                      .arg(m_started.size())
                                      .arg(m_started.join(u','))));
        return false;
    }

private slots:
    // A vocabulary card by a backend reached by name after the app sat
    // idle: the capture, the draft, its first sound, a picture dropped, the
    // save with its media, the image search, the settings window.
    void languageRoadsMakeNoThread()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("中文");
        sandbox.anki.addDeck(deck);
        DeckConfiguration configuration(deck);
        // The language and the voice chosen here come back in the name of the stored recording,
        // checked after the save.
        configuration.targetLanguage = QStringLiteral("zh");
        configuration.preferredGender = QStringLiteral("f");
        session.saveDeckConfiguration(configuration);
        PreferencesManager::AppPreferences preferences =
            CardoraSandbox::cardPreferences(deck, QStringLiteral("Vocabulary"), true);
        sandbox.writePreferences(preferences.toJson());
        sandbox.signIn(email, password);

        sandbox.backend.server().route("GET", QStringLiteral("/audio/mao.mp3"),
                                       StubResponse::text(recording, 200, "audio/mpeg"));
        const QString recordingUrl = byName(sandbox.backend.server().url(QStringLiteral("/audio/mao.mp3")));
        // The handler holds its own copy of the recording's address. That address is by name too,
        // so fetching the sound needs a lookup just as the backend does.
        sandbox.backend.setFunctionHandler(
            [recordingUrl](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
                const QString type = bodyType(request);
                // The translation "cat" is the text the test later looks for in the editor as a
                // sign that the draft has arrived.
                if (type == QLatin1String("lang_card"))
                    return completion(QStringLiteral("BASE: 猫\nPINYIN: māo\nTRANSLATION: cat"));
                if (type == QLatin1String("pronunciation"))
                    return StubResponse::json(QJsonObject{{"pathmp3", recordingUrl}, {"code", "zh"}});
                return std::nullopt;
            });
        StubHttpServer site;
        site.route("GET", QStringLiteral("/search"),
                   StubResponse::text("<html><body>pictures</body></html>", 200, "text/html"));
        site.route("GET", QStringLiteral("/favicon.ico"), StubResponse::empty(404));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("CARDORA_BACKEND_URL"), byName(sandbox.backend.url()));
        environment.insert(QStringLiteral("CARDORA_IMAGE_SEARCH_URL"), site.url().toString());
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        const qint64 pid = session.cardora().processId();
        // Read before the idle wait and the first capture, so whatever these start counts as new.
        m_started = threadNames(pid);

        QTest::qWait(idleMs);
        QVERIFY2(session.showEditorFor(QStringLiteral("猫")), qPrintable(session.failure()));
        QVERIFY(noThreadMore(pid, QStringLiteral("the capture")));

        // Either line will do: both show that playback was tried, so the test does not depend on
        // the sound really playing.
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("Playing pronunciation audio: "))
                                      || session.cardora().hasLine(QStringLiteral("Failed to play pronunciation audio")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY2(session.shows(QStringLiteral("cat")), qPrintable(session.cardora().lines().join(u'\n')));
        QVERIFY(noThreadMore(pid, QStringLiteral("the draft by host name and its first sound")));

        QTemporaryDir pictures;
        QVERIFY2(session.dragPictureOntoField(writePicture(pictures), {QStringLiteral("Image (Back)"), QStringLiteral("Image")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        // Keys go to the window that has the focus, and after the drag that need not be the
        // editor.
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.anki.addedNotes().isEmpty(), waitLimitMs);
        // zh, 猫 and f are the language, word and voice set above. There is no wait here, so the
        // recording must already be stored when the note arrives.
        QVERIFY2(sandbox.anki.storedMediaNames().contains(QStringLiteral("zh_猫_f_audio.mp3")),
                 qPrintable(sandbox.anki.storedMediaNames().join(u',')));
        QVERIFY(noThreadMore(pid, QStringLiteral("the save with its media")));

        // The editor must be gone first, as the hot key closes an editor that shows instead of
        // opening one.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        const QString browser = QFileInfo(QStringLiteral(CARDORA_BINARY)).absolutePath() + QStringLiteral("/cardora-browser");
        // Without the browser program beside the app, the image search is left out and the test
        // goes on.
        if (QFileInfo(browser).isExecutable()) {
            QVERIFY2(session.showEditorFor(QStringLiteral("猫")), qPrintable(session.failure()));
            QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("cat")), waitLimitMs);
            desktop::pressKeys(QStringLiteral("Tab"));
            // The count covers the whole life of the stub site, so a search made by an earlier
            // step would also keep it from being exactly 1.
            QTRY_COMPARE_WITH_TIMEOUT(site.requestCount(QStringLiteral("/search")), 1, waitLimitMs);
            QVERIFY(noThreadMore(pid, QStringLiteral("the image search")));
            desktop::pressKeys(QStringLiteral("ctrl+alt+a"));
            QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        }
        QVERIFY2(session.showEditorFor(QStringLiteral("狗")), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(desktop::visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        QVERIFY(noThreadMore(pid, QStringLiteral("the settings window")));
    }

    // A labelled diagram read and saved as occlusion cards.
    void anOcclusionMakesNoThread()
    {
        LangCardoraSession session;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(session.sandbox, deck, true);
        QVERIFY2(session.start(), qPrintable(session.failure()));
        const qint64 pid = session.cardora().processId();
        // This replaces the baseline of any test run before, which belonged to another process.
        m_started = threadNames(pid);
        QVERIFY2(session.showEditorFor(QStringLiteral("heart")), qPrintable(session.failure()));
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));

        QTemporaryDir folder;
        const QString file = writeTwoLabelDiagram(folder);
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        // The diagram has two labels and each gives one note, hence the 2 in the awaited line.
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Created 2 image occlusion notes")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY(noThreadMore(pid, QStringLiteral("the occlusion")));
    }
};

CARDORA_TEST(ThreadCountE2eTest)
#include "ThreadCountE2eTest.moc"
