// Changes that a read-only data folder does not let cardora write: each is
// told while it is not kept, a later notice never hides an earlier one for
// good, and each is written once the folder can be written again: with the
// next write of any settings file, at the latest at the quit.

#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/LinuxTexts.h"
#include "overlay/CardTypes.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::activeWindow;
using desktop::pressKeys;
using desktop::visibleWindowsNamed;

const QString settingsTitle = QStringLiteral("Cardora - Settings");

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A folder in which nothing can be made, renamed or removed: what a folder
// of mode 0500 is to its user. Root, whom modes do not stop (a CI runner),
// gets the same from the folder's immutable flag. Writable again when it goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path)
        : m_path(std::move(path))
    {
    }
    ~ReadOnlyFolder() { set(false); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool set(bool readOnly)
    {
        if (::geteuid() != 0) {
            const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            return QFile::setPermissions(m_path, readOnly ? writable & ~QFile::WriteOwner : writable);
        }
        const int folder = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = readOnly ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            done = ::ioctl(folder, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(folder);
        return done;
    }

    // Whether a file can be made in it now.
    bool takesFiles() const
    {
        QFile probe(m_path + QStringLiteral("/.probe"));
        const bool made = probe.open(QIODevice::WriteOnly);
        if (made)
            probe.remove();
        return made;
    }

private:
    QString m_path;
};

// A user's drag of a window by a point of its background: the button down,
// the pointer carried by the offset in steps at a hand's pace, the button up.
void dragBy(QPoint from, QPoint offset)
{
    desktop::xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                      QStringLiteral("mousedown"), QStringLiteral("1")});
    constexpr int steps = 30;
    QStringList moves;
    for (int step = 1; step <= steps; ++step) {
        const QPoint at = from + offset * step / steps;
        moves << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    desktop::xdotool(moves);
    desktop::xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
}

QJsonObject basicCardsWithoutAi()
{
    return CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson();
}
} // namespace

class UnkeptChangesE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    // A deck's prompt saved while the data folder is read-only, then the
    // settings window moved: the band tells of the prompt, then of the
    // window's place. The folder is made writable and the window moved
    // again: the place is stored, the prompt is written with it, and no
    // notice is left.
    void aDeckPromptNotSavedIsWrittenWithTheNextMove()
    {
        LangCardoraSession session;
        session.sandbox.writePreferences(basicCardsWithoutAi());
        session.placeEditorAside();
        ReadOnlyFolder folder(session.sandbox.dataHome() + QStringLiteral("/CardoraSystem"));
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        const QString other = session.otherWindow();
        // The other program down at the left, where neither of ours lies.
        desktop::xdotool({QStringLiteral("windowmove"), other, QStringLiteral("40"), QStringLiteral("930")});
        QTRY_VERIFY_WITH_TIMEOUT(desktop::windowGeometry(other).value_or(QRect()).top() > 900, waitLimitMs);

        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString settings = visibleWindowsNamed(settingsTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), settings, waitLimitMs);
        const QString deckFile = session.sandbox.dataHome() + QStringLiteral("/CardoraSystem/deck_configurations.json");

        QVERIFY(folder.set(true));
        QVERIFY(!folder.takesFiles());
        QVERIFY2(session.typeIntoNewDeckPrompt(QStringLiteral("Short cards")), qPrintable(session.failure()));
        QVERIFY2(session.clickOn(QStringLiteral("Save Configuration")), qPrintable(session.failure()));
        QTRY_VERIFY2_WITH_TIMEOUT(session.shows(texts::deckConfigurationsNotSavedNotice),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);

        // Dragged by the deck editor's margin beside the prompt.
        const auto moveSettings = [&](QPoint offset) {
            const std::optional<QRect> prompt = session.deckPromptField();
            QVERIFY2(prompt, qPrintable(session.failure()));
            const QPoint before = desktop::windowGeometry(settings).value_or(QRect()).topLeft();
            dragBy(QPoint(prompt->left() - 10, prompt->center().y()), offset);
            QTRY_COMPARE_WITH_TIMEOUT(desktop::windowGeometry(settings).value_or(QRect()).topLeft(), before + offset,
                                      waitLimitMs);
        };
        moveSettings(QPoint(-120, -80));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(session.shows(texts::settingsWindowPlaceNotSavedNotice),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QVERIFY(!bytesOf(deckFile).contains("Short cards"));

        QVERIFY(folder.set(false));
        moveSettings(QPoint(60, 40));
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY2_WITH_TIMEOUT(bytesOf(deckFile).contains("Short cards"),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!session.shows(texts::settingsWindowPlaceNotSavedNotice), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!session.shows(texts::deckConfigurationsNotSavedNotice), waitLimitMs);
        QCOMPARE(visibleWindowsNamed(settingsTitle), QStringList{settings});
    }

    // A card type chosen in the editor while the data folder is read-only:
    // the editor tells that it is not saved. The folder is made writable,
    // nothing else is changed, and Cardora quits: the choice is in the file
    // the next start reads.
    void aCardTypeNotSavedIsWrittenAtTheQuit()
    {
        LangCardoraSession session;
        session.sandbox.writePreferences(basicCardsWithoutAi());
        session.placeEditorAside();
        const QString data = session.sandbox.dataHome() + QStringLiteral("/CardoraSystem");
        ReadOnlyFolder folder(data);
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Anki connected")), waitLimitMs);

        QVERIFY(folder.set(true));
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        pressKeys(QStringLiteral("alt+c"));
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("⚠️ Error writing preferences.json")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        const auto storedCardType = [&data] {
            return QJsonDocument::fromJson(bytesOf(data + QStringLiteral("/preferences.json")))
                .object()
                .value(QStringLiteral("cardType"))
                .toString();
        };
        QCOMPARE(storedCardType(), QStringLiteral("Basic"));
        QTRY_VERIFY2_WITH_TIMEOUT(session.shows(texts::settingsNotSavedNotice),
                                  qPrintable(session.cardora().lines().join(u'\n').right(900)), waitLimitMs);

        QVERIFY(folder.set(false));
        QCOMPARE(::kill(pid_t(session.cardora().processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasExited(), waitLimitMs);
        QCOMPARE(storedCardType(), cardtypes::cloze);
    }
};

CARDORA_TEST(UnkeptChangesE2eTest)
#include "UnkeptChangesE2eTest.moc"
