// Pictures dragged out of a file manager onto the running editor: a file
// whose header declares more work than a decode may cost is refused at once
// as too large or as no picture, one whose decode costs more than its header
// says is bounded by the picture helper, and the editor goes on, its memory
// and its GUI thread untouched; the large pictures users have are taken. A
// quit that comes while a large picture is decoding still runs whole.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "PictureCases.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
const QStringList dropField{QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")};

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

QList<qint64> numbersOf(const QString& path)
{
    QFile file(path);
    QList<qint64> numbers;
    if (!file.open(QIODevice::ReadOnly))
        return numbers;
    const QString text = QString::fromLatin1(file.readAll());
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        numbers.append(word.toLongLong());
    return numbers;
}

// Resident bytes of a process; 0 when it is gone.
qint64 residentBytes(qint64 pid)
{
    const QList<qint64> pages = numbersOf(QStringLiteral("/proc/%1/statm").arg(pid));
    return pages.size() > 1 ? pages.at(1) * ::sysconf(_SC_PAGESIZE) : 0;
}

// What cardora and its helpers hold, and what its GUI thread spends: sampled
// while a picture is on its way.
class Watch {
public:
    explicit Watch(qint64 pid) : m_pid(pid) { m_clock.start(); }

    void sample()
    {
        qint64 tree = residentBytes(m_pid);
        m_peakCardora = std::max(m_peakCardora, tree);
        for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(m_pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (qint64 child : numbersOf(QStringLiteral("/proc/%1/task/%2/children").arg(m_pid).arg(task)))
                tree += residentBytes(child);
        m_peakTree = std::max(m_peakTree, tree);
        // The GUI thread is the process's first; fields after the name.
        QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(m_pid));
        if (!stat.open(QIODevice::ReadOnly))
            return;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return;
        const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
        const qint64 now = m_clock.elapsed();
        m_samples.append({now, ticks});
        // The most it spent within any one second.
        for (const auto& [at, before] : m_samples)
            if (now - at <= 1000)
                m_worstSecond = std::max(m_worstSecond, double(ticks - before) / double(::sysconf(_SC_CLK_TCK)));
        while (!m_samples.isEmpty() && now - m_samples.first().first > 1000)
            m_samples.removeFirst();
    }
    qint64 peakCardora() const { return m_peakCardora; }
    qint64 peakTree() const { return m_peakTree; }
    double worstSecond() const { return m_worstSecond; }

private:
    qint64 m_pid;
    QElapsedTimer m_clock;
    QList<QPair<qint64, qint64>> m_samples;
    qint64 m_peakCardora = 0, m_peakTree = 0;
    double m_worstSecond = 0;
};

const PictureCase* named(const QList<PictureCase>& cases, const QString& name)
{
    for (const PictureCase& picture : cases) {
        if (picture.name == name)
            return &picture;
    }
    return nullptr;
}
} // namespace

class PictureDropE2eTest : public E2eTestCase {
    Q_OBJECT
public:
    PictureDropE2eTest() : m_cases(hostilePictures() + largePicturesUsersHave() + picturesOnlyTheHelperBounds()) {}

private:
    std::unique_ptr<LangCardoraSession> m_session;
    QList<PictureCase> m_cases;
    QTemporaryDir m_folder;
    QTemporaryDir m_temporary; // cardora's TMPDIR

private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        m_session = std::make_unique<LangCardoraSession>();
        prepareOcclusionDeck(m_session->sandbox, QStringLiteral("Anatomy"), true);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), m_temporary.path());
        QVERIFY2(m_session->start(environment), qPrintable(m_session->failure()));
        QVERIFY2(m_session->showEditorFor(QStringLiteral("heart")), qPrintable(m_session->failure()));
        QVERIFY2(m_session->switchToImageOcclusion(), qPrintable(m_session->failure()));
    }
    void cleanupTestCase() { m_session.reset(); }

    void everyPictureGetsItsVerdict_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"progressive grey JPEG saying 30000x30000", "progressive colour JPEG saying 12000x12000",
              "baseline JPEG saying 65500x65500", "baseline JPEG saying 12000x10000",
              "JPEG of 8000x8000 with 6000 scans", "cut BMP of 16x4194320", "cut top-down BMP of 16000x-8000",
              "interlaced PNG saying 12000x12000", "121 MP progressive JPEG", "160 MP panorama JPEG",
              "8000x6000 interlaced PNG", "1x1 PNG with 40 zTXt chunks", "palette PNG of 8000x8000",
              "ICO of 256x256 holding a PNG of 11000x11000", "GIF of 64x64 with a frame of 65535x65535",
              "SVG of 1000 nested uses", "50 MP progressive JPEG"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyPictureGetsItsVerdict()
    {
        QFETCH(QString, name);
        const PictureCase* picture = named(m_cases, name);
        QVERIFY(picture);
        CardoraProcess& cardora = m_session->cardora();
        const qsizetype seen = cardora.lines().size();
        const QString file = writeFile(m_folder, QString(name).replace(u' ', u'-'), picture->bytes);
        QVERIFY2(m_session->dragPictureOntoField(file, dropField), qPrintable(m_session->failure()));
        QString expected;
        switch (picture->verdict) {
        case PictureReader::Verdict::picture: expected = QStringLiteral("✅ Loaded local image"); break;
        case PictureReader::Verdict::notPicture: expected = QStringLiteral("❌ File is not a valid image"); break;
        case PictureReader::Verdict::tooLarge:
            expected = QStringLiteral("❌ Image file too large to read: %1x%2 pixels")
                           .arg(picture->size.width())
                           .arg(picture->size.height());
            break;
        }
        Watch watch(cardora.processId());
        const auto answered = [&] {
            watch.sample();
            for (const QString& line : cardora.lines().mid(seen)) {
                if (line.contains(QStringLiteral("local image")) || line.contains(QStringLiteral("valid image"))
                    || line.contains(QStringLiteral("too large to read")))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), test::waitLimitMs);
        const QStringList lines = cardora.lines().mid(seen);
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(expected); }),
                 qPrintable(lines.join(u'\n')));
        QVERIFY(!cardora.hasExited());
        // Whatever the file made a decoder do, it did it in the helper.
        const qint64 megabyte = 1024 * 1024;
        QVERIFY2(watch.peakCardora() < 700 * megabyte, qPrintable(QString::number(watch.peakCardora() / megabyte)));
        QVERIFY2(watch.peakTree() < 1300 * megabyte, qPrintable(QString::number(watch.peakTree() / megabyte)));
        QVERIFY2(watch.worstSecond() <= 0.5, qPrintable(QString::number(watch.worstSecond())));
    }

    // Last, as it ends cardora: SIGTERM while a 160 megapixel picture
    // decodes. The quit does not wait for the decode, and still removes and
    // releases what it must.
    void aQuitDuringADecodeRunsWhole()
    {
        const PictureCase* picture = named(m_cases, QStringLiteral("160 MP progressive panorama JPEG"));
        QVERIFY(picture);
        const QString file = writeFile(m_folder, QStringLiteral("panorama.jpg"), picture->bytes);
        const QString lockPath = m_session->sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock");
        QVERIFY(QFile::exists(lockPath));
        QVERIFY2(m_session->dragPictureOntoField(file, dropField), qPrintable(m_session->failure()));
        CardoraProcess& cardora = m_session->cardora();
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), test::waitLimitMs);
        QVERIFY(!cardora.wasKilled());
        QCOMPARE(cardora.exitCode(), 0);
        QVERIFY(!QFile::exists(lockPath));
        QCOMPARE(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

CARDORA_TEST(PictureDropE2eTest)
#include "PictureDropE2eTest.moc"
