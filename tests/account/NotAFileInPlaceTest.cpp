// Something other than a file where a settings file belongs (a folder, a
// FIFO, a socket, a device, a file where its folder belongs) is the user's,
// not damage: every store reads it
// as a file it could not read and says so as for one, keeps no change over
// it, and leaves it where it is; nothing is set aside.
#include "AccountRig.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "model/PreferencesManager.h"
#include "platform/FileSecretStore.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

enum class Kind { folder, fifo, socket, device, fileForFolder };

const QByteArray insideFolder = "the user's own";

// Puts the thing in the file's place; the reason when it cannot.
QString makeInPlace(Kind kind, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (kind == Kind::fileForFolder) {
        QFile file(folder);
        return file.open(QIODevice::WriteOnly) && file.write(insideFolder) == insideFolder.size()
            ? QString()
            : QStringLiteral("no file");
    }
    QDir().mkpath(folder);
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::folder: {
        // With a file inside, so a move or a removal shows.
        QDir().mkpath(path);
        QFile inside(path + QStringLiteral("/inside"));
        if (!inside.open(QIODevice::WriteOnly) || inside.write(insideFolder) != insideFolder.size())
            return QStringLiteral("no folder");
        return {};
    }
    case Kind::fifo: return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("no FIFO");
    case Kind::socket: {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(name.size()) >= sizeof address.sun_path)
            return QStringLiteral("the socket's path is too long");
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool bound = socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (socket >= 0)
            ::close(socket);
        return bound ? QString() : QStringLiteral("no socket");
    }
    case Kind::device: return QFile::link(QStringLiteral("/dev/null"), path) ? QString() : QStringLiteral("no link");
    case Kind::fileForFolder: break;
    }
    return QStringLiteral("unknown kind");
}

// The same thing is still there, as it was.
bool stillInPlace(Kind kind, const QString& path)
{
    struct stat entry {};
    if (kind == Kind::fileForFolder) {
        QFile folder(QFileInfo(path).absolutePath());
        return ::lstat(QFile::encodeName(path).constData(), &entry) != 0 && errno == ENOTDIR
            && folder.open(QIODevice::ReadOnly) && folder.readAll() == insideFolder;
    }
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return false;
    switch (kind) {
    case Kind::folder: {
        QFile inside(path + QStringLiteral("/inside"));
        return S_ISDIR(entry.st_mode) && inside.open(QIODevice::ReadOnly) && inside.readAll() == insideFolder;
    }
    case Kind::fifo: return S_ISFIFO(entry.st_mode);
    case Kind::socket: return S_ISSOCK(entry.st_mode);
    case Kind::device: return S_ISLNK(entry.st_mode) && QFile::symLinkTarget(path) == QStringLiteral("/dev/null");
    case Kind::fileForFolder: break;
    }
    return false;
}

// A reader that waits on the FIFO to be opened for writing is let go (it
// reads an empty file), so a store that waits fails the test instead of
// hanging it. A store that never waits never meets it.
class FifoWriter {
public:
    explicit FifoWriter(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            while (!m_stop) {
                const int descriptor = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0)
                    ::close(descriptor);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    ~FifoWriter()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    QByteArray m_path;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// What a store did with the thing: whether a read found a record, whether
// a change was kept, and whether the user is told (where the store tells).
struct Outcome {
    bool readSomething = true;
    bool kept = true;
    bool told = false;
};

template <typename Record>
Outcome preferencesRound(PreferencesManager& store, const QString& path)
{
    Outcome outcome;
    outcome.readSomething = store.load<Record>(path).has_value();
    const bool saved = store.save(Record(), path);
    outcome.kept = saved && store.keepsChanges(path);
    outcome.told = store.firstChangeNotKept(path) == ChangeNotKept::unreadable;
    return outcome;
}

} // namespace

class NotAFileInPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void leftInPlaceAndNotKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kindNumber");
        // The line the store writes for a file it could not read, and the
        // start of the one for a write that happened.
        QTest::addColumn<QString>("unreadableLine");
        QTest::addColumn<QString>("writtenLine");
        struct Store {
            QString name, unreadableLine, writtenLine;
        };
        QList<Store> stores;
        for (const char* json : {"preferences.json", "window_state.json", "deck_configurations.json", "cache.json"}) {
            const QString name = QString::fromLatin1(json);
            stores.append({name, QStringLiteral("⚠️ Error reading ") + name + QStringLiteral(": "),
                           QStringLiteral("💾 Saved ") + name});
        }
        stores.append({QStringLiteral("Cardora.ini"), QStringLiteral("⚠️ Cannot read Cardora.ini: "), QString()});
        stores.append({QStringLiteral("secrets.json"), QStringLiteral("⚠️ Cannot read "), QStringLiteral("💾 Wrote")});
        stores.append({QStringLiteral("auth_cache.json"), QStringLiteral("⚠️ Error reading auth cache: "),
                       QStringLiteral("💾 Saved auth cache")});
        const QList<std::pair<const char*, Kind>> kinds{{"folder", Kind::folder},
                                                        {"FIFO", Kind::fifo},
                                                        {"socket", Kind::socket},
                                                        {"link to a device", Kind::device},
                                                        {"file for its folder", Kind::fileForFolder}};
        for (const Store& store : stores) {
            for (const auto& [kindName, kind] : kinds) {
                // The sign-in cache lives in the account's own folder.
                if (kind == Kind::fileForFolder && store.name == QLatin1String("auth_cache.json"))
                    continue;
                QTest::addRow("%s, %s", qPrintable(store.name), kindName)
                    << store.name << int(kind) << store.unreadableLine << store.writtenLine;
            }
        }
    }
    void leftInPlaceAndNotKept()
    {
        QFETCH(QString, name);
        QFETCH(int, kindNumber);
        QFETCH(QString, unreadableLine);
        QFETCH(QString, writtenLine);
        const auto kind = Kind(kindNumber);
        AccountRig rig;
        const QString folder = rig.environment.appData()
            + (kind == Kind::fileForFolder ? QStringLiteral("/CardoraSystem") : QString());
        const QString path = folder + u'/' + name;
        const QString notMade = makeInPlace(kind, path);
        if (!notMade.isEmpty())
            QSKIP(qPrintable(notMade));
        std::optional<FifoWriter> writer;
        if (kind == Kind::fifo)
            writer.emplace(path);

        UserDefaults defaults(rig.environment.root() + QStringLiteral("/defaults.ini"));
        LogCapture log;
        Outcome outcome;
        if (name == QLatin1String("Cardora.ini")) {
            UserDefaults store(path);
            outcome.readSomething = store.contains(QStringLiteral("hasCompletedOnboarding"));
            store.set(QStringLiteral("hasCompletedOnboarding"), true);
            outcome.kept = store.keepsChanges();
            outcome.told = store.firstChangeNotKept() == ChangeNotKept::unreadable;
        } else if (name == QLatin1String("secrets.json")) {
            FileSecretStore store(path);
            outcome.readSomething = store.value(QStringLiteral("session")).has_value();
            store.write(QStringLiteral("session"), "fresh");
            outcome.kept = store.lastChangeKept();
            outcome.told = !outcome.kept;
        } else if (name == QLatin1String("auth_cache.json")) {
            AuthCacheManager& store = rig.start().authCache();
            outcome.readSomething = store.loadCache().has_value();
            CachedAuthData record;
            record.userId = rig.userId;
            record.email = AccountRig::email;
            record.cachedAt = QDateTime::currentDateTimeUtc();
            record.expiresAt = record.cachedAt.addSecs(60);
            outcome.kept = store.saveCache(record);
            outcome.told = !outcome.kept;
        } else {
            PreferencesManager store(folder, defaults);
            const QString file = folder + u'/' + name;
            if (name == QLatin1String("preferences.json"))
                outcome = preferencesRound<PreferencesManager::AppPreferences>(store, file);
            else if (name == QLatin1String("window_state.json"))
                outcome = preferencesRound<PreferencesManager::WindowState>(store, file);
            else if (name == QLatin1String("cache.json"))
                outcome = preferencesRound<PreferencesManager::CacheData>(store, file);
            else
                outcome = preferencesRound<DeckConfigurationStore>(store, file);
        }

        QVERIFY(!outcome.readSomething);
        QVERIFY2(log.contains(unreadableLine), qPrintable(log.lines().join(u'\n')));
        QVERIFY(!outcome.kept);
        QVERIFY(outcome.told);
        if (!writtenLine.isEmpty())
            QVERIFY2(!log.contains(writtenLine), qPrintable(log.lines().join(u'\n')));
        QVERIFY(stillInPlace(kind, path));
        const QStringList setAside = QDir(folder).entryList({name + QStringLiteral(".corrupt-*")},
                                                            QDir::AllEntries | QDir::System | QDir::Hidden);
        QVERIFY2(setAside.isEmpty(), qPrintable(setAside.join(u' ')));
    }
};

CARDORA_TEST(NotAFileInPlaceTest)
#include "NotAFileInPlaceTest.moc"
