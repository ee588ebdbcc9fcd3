// Pictures dragged out of a file manager onto the running editor: a file
// whose header declares more work than a decode may cost is refused at once
// as too large or as no picture, and the editor goes on; the large pictures
// users have are taken. A quit that comes while a large picture is decoding
// still runs whole.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "PictureCases.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
    PictureDropE2eTest() : m_cases(hostilePictures() + largePicturesUsersHave()) {}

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
              "8000x6000 interlaced PNG"})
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
        const auto answered = [&] {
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
