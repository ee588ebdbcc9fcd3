/*
 * Lets overlay tests run without a real shell, Anki or AI service: a test sets the fakes' public
 * fields, drives the overlay, then reads what the fakes recorded. Fakes that wait on a Gate record
 * the call first, so a test can see that a request was made while its answer is still held back.
 * Answers and failures are read after the gate, so they may still be changed during the wait.
 * OverlayFixture ties the fakes to a settings store and folders of their own, and settleQueued
 * lets queued work run before a test asserts that nothing more happened.
 */
#pragma once

#include "LogCapture.h"
#include "TempEnvironment.h"

#include "base/Errors.h"
#include "language_cards/MediaCacheService.h"
#include "model/DeckConfiguration.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/MediaNames.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "platform/UserDefaults.h"
#include "platform/WindowActivation.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <QCoroSignal>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace cardora::test {

// A switch a fake's task waits on, so a test decides when an answer arrives.
class Gate : public QObject {
    Q_OBJECT
public:
    bool closed = false;
    // The flag is cleared before the signal, so a task that resumes inside the emit and meets the
    // gate again goes straight through.
    void open()
    {
        closed = false;
        emit opened();
    }
    // With the gate open this finishes without suspending, so by default a fake's answer needs no
    // turn of the event loop. The flag is looked at once: a task already waiting is let go by the
    // signal, even if the gate is closed again later.
    QCoro::Task<void> pass()
    {
        if (closed)
            co_await qCoro(this, &Gate::opened);
    }
signals:
    void opened();
};

// The shell as the overlay sees it: records every call, answers as scripted.
class FakeCoordinator : public OverlayCoordinator {
    Q_OBJECT
public:
    QString status = QStringLiteral("Connected");
    bool signedIn = false;
    bool imageOcclusion = false;
    std::optional<QString> pendingLanguage;
    std::optional<QString> saveError;   // the description a failed save throws
    // Checked before saveError, so it wins when both are set.
    std::exception_ptr saveFailure;     // or the error itself, when its kind matters
    qint64 noteId = 42;
    std::optional<QString> saveNotice;  // a save that left some media out
    Gate saveGate;
    // An entry starts with the method's name; arguments follow a colon and are parted by bars, as
    // in "regenerateFlashcard:dog|Basic". Plain queries such as ankiStatus and
    // isImageOcclusionAvailable leave no entry.
    QStringList calls;
    QList<SaveRequest> saves;

    // Writing the field directly changes the answer silently, which is enough before a window
    // exists. A window already showing needs the signal to learn of the change.
    void setStatus(const QString& value)
    {
        status = value;
        emit ankiStatusChanged();
    }
    // Matches by prefix, so a method can be counted whatever its arguments. A short prefix gathers
    // more: "regenerate" counts both regenerateFlashcard and regenerateForDeck.
    int count(const QString& prefix) const
    {
        int n = 0;
        for (const QString& call : calls)
            n += call.startsWith(prefix) ? 1 : 0;
        return n;
    }

    QString ankiStatus() const override { return status; }
    bool isSignedIn() const override { return signedIn; }
    std::optional<QString> pendingLangCardLanguageCode() const override { return pendingLanguage; }
    void clearCurrentGenerationCardType() override { calls << QStringLiteral("clearCurrentGenerationCardType"); }
    void closeBrowserWindow() override { calls << QStringLiteral("closeBrowserWindow"); }
    void openSettings() override { calls << QStringLiteral("openSettings"); }
    void showAnkiConnectInstructions() override { calls << QStringLiteral("showAnkiConnectInstructions"); }
    void dismissOverlay() override { calls << QStringLiteral("dismissOverlay"); }
    QCoro::Task<void> checkAnkiConnection() override
    {
        calls << QStringLiteral("checkAnkiConnection");
        co_return;
    }
    QCoro::Task<bool> isImageOcclusionAvailable() override { co_return imageOcclusion; }
    QCoro::Task<void> refreshRecentCards(QString deckName) override
    {
        calls << QStringLiteral("refreshRecentCards:") + deckName;
        co_return;
    }
    QCoro::Task<void> regenerateFlashcard(QString text, QString cardType) override
    {
        // Both values go into one arg call, so a "%2" inside the text is kept as text and not
        // filled in by the card type.
        calls << QStringLiteral("regenerateFlashcard:%1|%2").arg(text, cardType);
        co_return;
    }
    QCoro::Task<void> regenerateForDeck(QString text, QString cardType, QString deckName) override
    {
        calls << QStringLiteral("regenerateForDeck:%1|%2|%3").arg(text, cardType, deckName);
        co_return;
    }
    QCoro::Task<void> startReverseGeneration() override
    {
        calls << QStringLiteral("startReverseGeneration");
        co_return;
    }
    // The request comes by value, so the coroutine holds its own copy while it waits at the gate,
    // whatever becomes of the caller's.
    QCoro::Task<SavedCard> saveCardToAnki(SaveRequest request) override
    {
        calls << QStringLiteral("saveCardToAnki");
        // Recorded before the gate and before a scripted failure, so saves counts attempts, not
        // successes.
        saves << request;
        co_await saveGate.pass();
        if (saveFailure)
            std::rethrow_exception(saveFailure);
        if (saveError)
            throw UserFacingError(*saveError);
        const SavedCard saved{noteId, saveNotice};
        co_return saved;
    }
};

// The language workflows: scripted answers, files written into a folder of
// the test's own.
class FakeWorkflows : public QObject, public OverlayLanguageWorkflows {
    Q_OBJECT
public:
    // The folder is made from m_folder because the parameter has already been moved from by then.
    explicit FakeWorkflows(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }

    // Without a value requestBaseForm throws, whereas an empty audioPath is handed back as an
    // ordinary answer of no audio.
    std::optional<QString> baseForm = QStringLiteral("go");
    std::optional<QString> audioPath = QStringLiteral("/tmp/speech.mp3");
    bool cacheAudioFails = false;
    bool cacheImageFails = false;
    Gate baseFormGate;
    Gate audioGate;
    QStringList calls;
    struct AudioCall {
        QString path, word, language;
        std::optional<QString> suffix;
    };
    QList<AudioCall> audioCalls;
    QStringList spoken;           // texts given to speech
    QStringList played;
    QStringList browserQueries;
    int imageSearches = 0;
    QList<std::pair<QByteArray, QString>> occlusionCalls;

    QCoro::Task<QString> requestBaseForm(QString word, QString languageCode) override
    {
        calls << QStringLiteral("requestBaseForm:%1|%2").arg(word, languageCode);
        co_await baseFormGate.pass();
        if (!baseForm)
            throw UserFacingError(QStringLiteral("The AI is unavailable."));
        const QString answer = *baseForm;   // co_return of a member would move it
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> generateAudio(QString text, QString languageCode, QString gender) override
    {
        calls << QStringLiteral("generateAudio:%1|%2").arg(languageCode, gender);
        spoken << text;
        co_await audioGate.pass();
        const std::optional<QString> answer = audioPath;
        co_return answer;
    }
    QCoro::Task<QString> cacheAudio(QString audioPath, QString word, QString languageCode,
                                    std::optional<QString> suffix) override
    {
        // The parameter hides the member of the same name, so the path recorded is the caller's.
        // The call is recorded even when it is about to fail.
        audioCalls.append({audioPath, word, languageCode, suffix});
        if (cacheAudioFails)
            throw UserFacingError(QStringLiteral("Failed to cache audio."));
        // Language de and suffix past give "de_", the cleaned word, then "_past_audio.mp3". Only
        // the name is made up; unlike cacheImage, this writes no file.
        QString name = languageCode + u'_' + MediaNames::cleanWord(word);
        if (suffix)
            name += u'_' + *suffix;
        co_return name + QStringLiteral("_audio.mp3");
    }
    QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) override
    {
        calls << QStringLiteral("cacheImage:%1|%2").arg(word, languageCode);
        if (cacheImageFails)
            throw UserFacingError(QStringLiteral("Invalid image data"));
        // As the cache names them: other bytes under a word's name get a
        // name of their own.
        QString name = languageCode + u'_' + MediaNames::cleanWord(word) + QStringLiteral("_image.jpg");
        QFile file(QDir(m_folder).filePath(name));
        // A file that cannot be opened, as on first use, ends the test early and keeps the plain
        // name. Equal bytes keep it too, so storing the same picture twice gives one file.
        if (file.open(QIODevice::ReadOnly) && file.readAll() != data)
            name = MediaCacheService::hashedImageFileName(word, languageCode, data);
        // QFile must be closed before it is given another name. Closing does no harm when the open
        // above failed.
        file.close();
        file.setFileName(QDir(m_folder).filePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(data);
        co_return name;
    }
    QString mediaFolder() const override { return m_folder; }
    void playGrammarAudio(const QString& filename) override { played << filename; }
    void openImageSearchBrowser() override { ++imageSearches; }
    void openBrowserWindow(const QString& query) override { browserQueries << query; }
    QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName) override
    {
        occlusionCalls.append({imageData, deckName});
        co_return;
    }

private:
    QString m_folder;
};

// Runs the event loop until the zero-delay actions queued so far have run.
inline bool settleQueued()
{
    bool reached = false;
    QTimer::singleShot(0, [&reached] { reached = true; });
    for (int i = 0; i < 100 && !reached; ++i)
        QCoreApplication::processEvents();
    return reached;
}

// Physical keys of a made-up keyboard, so tests can press a key whose
// letter differs from its place.
class FakeActivation : public WindowActivation {
public:
    // A key name missing from this table gives no code, as for a key the keyboard does not have.
    QHash<QByteArray, quint32> keyCodes;
    int activations = 0;
    quint32 lastUserTime = 0;
    // Changing this sends no signal, so a window has to find out by asking hasCompositor again.
    bool compositor = true;
    bool hasCompositor() const override { return compositor; }
    void activate(QWindow* window, quint32 userTime) override
    {
        ++activations;
        lastUserTime = userTime;
        // The call is recorded and then passed on, so the window still goes through the base
        // class's activation.
        WindowActivation::activate(window, userTime);
    }
    std::optional<quint32> keyCodeOfKeyName(const char* name) const override
    {
        const auto found = keyCodes.constFind(QByteArray(name));
        return found == keyCodes.constEnd() ? std::nullopt : std::optional<quint32>(*found);
    }
};

// Fresh folders, a settings store, the fakes and a tour state per test.
struct OverlayFixture {
    // Declared first because defaults, preferences and workflows take their paths from it while
    // they are built. Members are destroyed in reverse, so it also goes last.
    TempEnvironment env;
    UserDefaults defaults{env.root() + QStringLiteral("/defaults.ini")};
    PreferencesManager preferences{env.appData(), defaults};
    FakeCoordinator coordinator;
    FakeWorkflows workflows{env.root() + QStringLiteral("/media")};
    OnboardingState onboarding;

    OverlayFixture()
    {
        // Start without the files the one-time import wrote.
        QDir dir(env.appData());
        // The list is complete before the first removal. Only files directly in the folder go;
        // subfolders stay.
        for (const QString& name : dir.entryList(QDir::Files))
            dir.remove(name);
    }

    void setDeckLanguage(const QString& deck, const std::optional<QString>& language,
                         const std::optional<QString>& gender = QStringLiteral("m"))
    {
        DeckConfiguration configuration(deck);
        configuration.targetLanguage = language;
        configuration.preferredGender = gender;
        preferences.saveDeckConfiguration(configuration);
    }
    // Loads, changes and saves the whole set, so fields the callback leaves alone keep their
    // loaded values.
    void setPreferences(const std::function<void(PreferencesManager::AppPreferences&)>& change)
    {
        auto prefs = preferences.preferences();
        change(prefs);
        preferences.save(prefs, preferences.preferencesFileURL());
    }
    // A file that is absent or does not parse gives an empty object, whose numbers read as 0. A
    // test can therefore poll for a value before the file has been written.
    QJsonObject windowStateJson() const
    {
        QFile file(preferences.windowStateFileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

} // namespace cardora::test
