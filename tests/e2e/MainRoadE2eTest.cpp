#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "Sanitized.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <sys/resource.h>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::activeWindow;
using desktop::pressKeys;
using desktop::visibleWindowsNamed;

// The window of another application holding the selected text.
class OtherApplication {
public:
    explicit OtherApplication(const QString& text)
    {
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--child"), QStringLiteral("selected_text_window"), text});
    }
    ~OtherApplication()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The X window id in decimal, once shown.
    QString window()
    {
        if (m_window.isEmpty() && !m_process.canReadLine())
            m_process.waitForReadyRead(100);
        // Other lines may come first; all of them can arrive in one read.
        while (m_window.isEmpty() && m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("window ")))
                m_window = line.mid(7);
        }
        return m_window;
    }

private:
    QProcess m_process;
    QString m_window;
};

QJsonObject preferences(bool aiEnabled)
{
    return CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), aiEnabled).toJson();
}
} // namespace

class MainRoadE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void selectedTextBecomesAnAnkiNoteAndTheFocusGoesBack()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(preferences(true));
        sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        // Without a Secret Service (this session bus may offer a gnome-keyring
        // that cannot store anything) the session is read from the file
        // where signIn stored it.
        QProcessEnvironment noSecretService;
        noSecretService.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        sandbox.backend.enqueueCompletion(QStringLiteral("QUESTION: Which holds if a<b and c>d?\n"
                                                         "ANSWER: a<b & c>d, so \"a\" is smaller"));

        const auto cardora = sandbox.start(noSecretService);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLaunched(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("User identified")), waitLimitMs);

        OtherApplication other(QStringLiteral("if a<b and c>d"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);

        pressKeys(QStringLiteral("ctrl+alt+a"));
        // The overlay is up with the captured text and has the focus.
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("🪟 Showing overlay with text: 'if a<b and c>d")), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        const QString overlay = visibleWindowsNamed(QStringLiteral("Cardora")).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), overlay, waitLimitMs);

        // The draft arrives and fills the fields; Ctrl+Return saves it.
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ [AI] Draft applied for cardType: Basic")), waitLimitMs);
        QCOMPARE(sandbox.backend.functionCalls().size(), 1);
        QCOMPARE(sandbox.backend.functionCalls().first().json().value(QStringLiteral("payload")).toObject()
                     .value(QStringLiteral("text")).toString(),
                 QStringLiteral("if a<b and c>d"));
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Anki connected")), waitLimitMs);
        pressKeys(QStringLiteral("ctrl+Return"));

        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().first();
        QCOMPARE(note.model, QStringLiteral("Basic"));
        QCOMPARE(note.deck, QStringLiteral("Default"));
        QCOMPARE(note.fields.value(QStringLiteral("Front")), QStringLiteral("Which holds if a&lt;b and c&gt;d?"));
        QCOMPARE(note.fields.value(QStringLiteral("Back")), QStringLiteral("a&lt;b &amp; c&gt;d, so \"a\" is smaller"));
        const QJsonObject request = sandbox.anki.requests(QStringLiteral("addNote")).first();
        const QJsonObject options = request.value(QStringLiteral("params")).toObject()
                                        .value(QStringLiteral("note")).toObject()
                                        .value(QStringLiteral("options")).toObject();
        QCOMPARE(options.value(QStringLiteral("allowDuplicate")).toBool(true), false);
        QCOMPARE(options.value(QStringLiteral("duplicateScope")).toString(), QStringLiteral("deck"));

        // A second later the overlay is gone and the other window has the focus again.
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        QCOMPARE(sandbox.anki.addedNotes().size(), 1);
    }

    // Cardora's open-file limit lowered from outside while its editor is
    // open, as a descriptor leak or a full file table would leave it: its
    // spare descriptor still opens the settings, a file it could not open
    // is never taken for a damaged one, none is moved aside or lost, and
    // the choice the user made is kept.
    void aCaptureThatCannotOpenFilesKeepsThemAll()
    {
        // The undefined-behaviour checker tests memory through a pipe of its
        // own: with no descriptor free it takes cardora's first virtual call
        // for one on no object, and ends it.
        if (builtWithAddressSanitizer())
            QSKIP("a sanitized build cannot run without a free descriptor");
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(preferences(false));
        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("💾 Saved cache.json")), waitLimitMs);
        const QString data = sandbox.dataHome() + QStringLiteral("/CardoraSystem");
        const auto files = [&] {
            QMap<QString, QByteArray> bytes;
            for (const QString& folder : {data, sandbox.configHome() + QStringLiteral("/CardoraSystem")})
                for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                    QFile file(folder + u'/' + name);
                    bytes.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
                }
            return bytes;
        };
        const QMap<QString, QByteArray> before = files();
        QVERIFY2(before.contains(QStringLiteral("preferences.json")) && before.contains(QStringLiteral("cache.json")),
                 qPrintable(before.keys().join(u' ')));

        OtherApplication other(QStringLiteral("mitochondria"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), visibleWindowsNamed(QStringLiteral("Cardora")).value(0), waitLimitMs);

        // Then nothing more can be opened, and the user picks another card
        // type, which cardora keeps in its settings.
        const pid_t pid = pid_t(cardora->processId());
        rlimit saved{};
        QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, nullptr, &saved), 0);
        rlimit lowered = saved;
        lowered.rlim_cur = 16;
        QCOMPARE(::prlimit(pid, RLIMIT_NOFILE, &lowered, nullptr), 0);
        const qsizetype seen = cardora->lines().size();
        const auto said = [&] { return cardora->lines().mid(seen).join(u'\n'); };
        pressKeys(QStringLiteral("alt+c"));
        // Written through the spare descriptor, or kept to be written once
        // the file can be read; whichever it does, it says.
        const auto decided = [&] {
            return said().contains(QStringLiteral("Not writing preferences.json yet"))
                || said().contains(QStringLiteral("Saved preferences.json"));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(decided(), qPrintable(said()), waitLimitMs);
        QVERIFY2(::prlimit(pid, RLIMIT_NOFILE, &saved, nullptr) == 0, qPrintable(said()));
        QVERIFY(!cardora->hasExited());
        QVERIFY2(!said().contains(QStringLiteral(".corrupt-")), qPrintable(said()));
        const QMap<QString, QByteArray> after = files();
        QCOMPARE(after.keys(), before.keys());
        QVERIFY(QJsonDocument::fromJson(after.value(QStringLiteral("preferences.json"))).isObject());
        QCOMPARE(after.value(QStringLiteral("cache.json")), before.value(QStringLiteral("cache.json")));
    }

    // The settings file cannot be read at start (an I/O error, as a failing
    // disk gives): it is left as it is, and the card type the user then
    // picks is not saved. The editor says so where the type was picked,
    // and a screen reader reads it there.
    void aSettingsFileUnreadableAtStartIsToldWhereTheChangeIsMade()
    {
        LangSessionBus& bus = LangSessionBus::shared();
        if (bus.address().isEmpty() || bus.accessibilityBus().isEmpty())
            QFAIL("no session or accessibility bus (are dbus-daemon and at-spi2-core installed?)");
        // An accessibility bus announced on the root window would win over ours.
        QProcess::execute(QStringLiteral("xprop"),
                          {QStringLiteral("-root"), QStringLiteral("-remove"), QStringLiteral("AT_SPI_BUS")});
        QProcessEnvironment screenReader;
        screenReader.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        screenReader.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        const QString settings = sandbox.dataHome() + QStringLiteral("/CardoraSystem/preferences.json");
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        // A file whose every read fails with an I/O error, whoever reads it.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), settings));
        const auto cardora = sandbox.start(screenReader);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);

        OtherApplication other(QStringLiteral("mitochondria"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), visibleWindowsNamed(QStringLiteral("Cardora")).value(0), waitLimitMs);
        const LangAccessibleTree editor(cardora->processId());
        QVERIFY2(editor.rectsNamed(OverlayEditorState::settingsNotKeptNotice).isEmpty(), qPrintable(editor.dump()));

        const qsizetype seen = cardora->lines().size();
        const auto said = [&] { return cardora->lines().mid(seen).join(u'\n'); };
        pressKeys(QStringLiteral("alt+c"));
        QTRY_VERIFY2_WITH_TIMEOUT(said().contains(QStringLiteral("⚠️ Not writing preferences.json")), qPrintable(said()),
                                  waitLimitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!editor.rectsNamed(OverlayEditorState::settingsNotKeptNotice).isEmpty(),
                                  qPrintable(editor.dump()), waitLimitMs);
        QVERIFY(cardora->hasLine(QStringLiteral("⚠️ Error reading preferences.json: Input/output error")));
        QCOMPARE(QFileInfo(settings).symLinkTarget(), QStringLiteral("/proc/self/mem"));
        QVERIFY(QDir(QFileInfo(settings).path()).entryList({QStringLiteral("preferences.json.corrupt-*")}).isEmpty());
    }

    void escapeClosesTheOverlayAndSendsNothing()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(preferences(false));

        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLaunched(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);

        OtherApplication other(QStringLiteral("nothing to keep"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);

        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        const QString overlay = visibleWindowsNamed(QStringLiteral("Cardora")).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), overlay, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Anki connected")), waitLimitMs);

        pressKeys(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        QVERIFY(!sandbox.anki.actions().contains(QStringLiteral("addNote")));
        QVERIFY(sandbox.backend.functionCalls().isEmpty());
    }

    void ctrlCommaInTheOverlayOpensTheSettingsWindow()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(preferences(false));
        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        OtherApplication other(QStringLiteral("settings please"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);

        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), visibleWindowsNamed(QStringLiteral("Cardora")).first(), waitLimitMs);
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_VERIFY2_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora - Settings")).size() == 1,
                                  qPrintable(cardora->lines().join(u'\n')), waitLimitMs);
    }

    // Holding the chord down: the key repeats of the X server do not toggle
    // the overlay again.
    void holdingTheChordShowsTheOverlayOnce()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(preferences(false));

        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        OtherApplication other(QStringLiteral("held"));
        QTRY_VERIFY_WITH_TIMEOUT(!other.window().isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);

        QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("on")});
        QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("100"),
                                                   QStringLiteral("50")});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("ctrl+alt+a")});
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).size(), 1, waitLimitMs);
        // Long enough for many repeats at 50 a second after 100 ms.
        QTest::qWait(1500);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("ctrl+alt+a")});
        // Barrier: a fresh press after the release hides the overlay, so all
        // earlier presses have been handled by then.
        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        QCOMPARE(cardora->lines().filter(QStringLiteral("🪟 Showing overlay")).size(), 1);
    }
};

CARDORA_TEST(MainRoadE2eTest)
#include "MainRoadE2eTest.moc"
