// Pictures dragged out of a file manager or a web page onto the running
// editor: a file whose header declares more work than a decode may cost is
// refused at once as too large or as no picture, one whose decode costs more
// than its header says is bounded by the picture helper, and the editor goes
// on, its memory and its GUI thread untouched, and still makes a card; the
// large pictures users have are taken. A quit that comes while a picture is
// decoding does not wait for it and still runs whole.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "EncodedImages.h"
#include "ExifJpeg.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "PictureCases.h"
#include "ProcessProbe.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QPainter>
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
    PictureDropE2eTest() : m_cases(hostilePictures() + largePicturesUsersHave() + picturesOnlyTheHelperBounds()) {}

private:
    std::unique_ptr<LangCardoraSession> m_session;
    QList<PictureCase> m_cases;
    QTemporaryDir m_folder;
    QTemporaryDir m_temporary; // cardora's TMPDIR
    StubHttpServer m_web;      // where a web page's pictures come from

    // Drags the row's file (or its address on a web page) onto the editor:
    // its line comes, and cardora's memory and GUI thread stay untouched.
    void dropAndCheck(bool fromTheWeb)
    {
        QFETCH(QString, name);
        const PictureCase* picture = named(m_cases, name);
        QVERIFY(picture);
        CardoraProcess& cardora = m_session->cardora();
        const qsizetype seen = cardora.lines().size();
        const QString fileName = QString(name).replace(u' ', u'-');
        QString dragged = writeFile(m_folder, fileName, picture->bytes);
        if (fromTheWeb) {
            const QString path = u'/' + fileName;
            m_web.route("GET", path, StubResponse::text(picture->bytes, 200, "application/octet-stream"));
            dragged = m_web.url(path).toString();
        }
        QVERIFY2(m_session->dragPictureOntoField(dragged, dropField), qPrintable(m_session->failure()));
        QString expected;
        switch (picture->verdict) {
        case PictureReader::Verdict::picture:
            expected = fromTheWeb ? QStringLiteral("✅ Downloaded image") : QStringLiteral("✅ Loaded local image");
            break;
        case PictureReader::Verdict::notPicture:
            expected = fromTheWeb ? QStringLiteral("❌ Downloaded data is not a valid image")
                                  : QStringLiteral("❌ File is not a valid image");
            break;
        case PictureReader::Verdict::tooLarge:
            expected = QStringLiteral("❌ %1 too large to read: %2x%3 pixels")
                           .arg(fromTheWeb ? QStringLiteral("Downloaded image") : QStringLiteral("Image file"))
                           .arg(picture->size.width())
                           .arg(picture->size.height());
            break;
        case PictureReader::Verdict::tookTooLong:
            expected = fromTheWeb ? QStringLiteral("❌ Downloaded image took too long to read")
                                  : QStringLiteral("❌ Image took too long to read");
            break;
        }
        Watch watch(cardora.processId());
        QVERIFY(watch.pingWindow(m_session->editorWindow().toUInt()));
        const auto answered = [&] {
            watch.sample();
            for (const QString& line : cardora.lines().mid(seen)) {
                if (line.contains(QStringLiteral("local image")) || line.contains(QStringLiteral("valid image"))
                    || line.contains(QStringLiteral("too large to read")) || line.contains(QStringLiteral("Downloaded image"))
                    || line.contains(QStringLiteral("took too long to read"))
                    || line.contains(QStringLiteral("Failed to download")))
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
        QVERIFY2(watch.worstAnswerMs() <= windowAnswerLimitMs, qPrintable(QString::number(watch.worstAnswerMs())));
    }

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

    void everyFileGetsItsVerdict_data()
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
    void everyFileGetsItsVerdict() { dropAndCheck(false); }

    // The same files as a web page's pictures: downloaded, then read.
    void everyPictureFromTheWebGetsItsVerdict_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"progressive grey JPEG saying 30000x30000", "1x1 PNG with 40 zTXt chunks", "palette PNG of 8000x8000",
              "ICO of 256x256 holding a PNG of 11000x11000", "GIF of 64x64 with a frame of 65535x65535",
              "SVG of 1000 nested uses", "50 MP progressive JPEG"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyPictureFromTheWebGetsItsVerdict() { dropAndCheck(true); }

    // A phone's photo, its rows stored turned or mirrored and its Exif
    // making them upright, shows upright in the field: one colour above the
    // other, as the row says. Each row has the other colour on top from the
    // row before, so a field still showing the last photo fails.
    void aPhonesPhotoShowsUpright_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("above");
        QTest::addColumn<QColor>("below");
        const QColor red(0xE0, 0x20, 0x20), blue(0x20, 0x40, 0xE0);
        const auto halves = [](QColor left, QColor right) {
            QImage stored(320, 240, QImage::Format_RGB32);
            stored.fill(right);
            QPainter(&stored).fillRect(QRect(0, 0, 160, 240), left);
            return stored;
        };
        QTest::newRow("Exif 6") << jpegWithOrientation(halves(red, blue), 6) << red << blue;
        // As a popular phone line writes it: the Exif after an XMP extension.
        QTest::newRow("JFIF, XMP extension, Exif 6")
            << withHeaderSegments(encoded(halves(blue, red), "JPEG", 95),
                                  {xmpExtensionSegment(), ExifSegment::orientation(6).bytes()})
            << blue << red;
        // Mirrored, then turned: the stored left half ends at the bottom.
        QTest::newRow("Exif 7") << jpegWithOrientation(halves(blue, red), 7) << red << blue;
    }
    void aPhonesPhotoShowsUpright()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, above);
        QFETCH(QColor, below);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');
        const QString file = writeFile(m_folder, QStringLiteral("phone-%1.jpg").arg(name), bytes);
        const std::optional<QRect> field = m_session->fieldUnder(dropField);
        QVERIFY(field);
        CardoraProcess& cardora = m_session->cardora();
        const qsizetype seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(file, dropField), qPrintable(m_session->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.lines().mid(seen).join(u'\n').contains(QStringLiteral("✅ Loaded local image")),
                                 test::waitLimitMs);
        // Upright, the middle of the preview is one colour above and the
        // other below; on its side, it would be one left of the other.
        const QPoint top = field->center() - QPoint(0, field->height() / 5);
        const QPoint bottom = field->center() + QPoint(0, field->height() / 5);
        const auto near = [](QColor shown, QColor colour) {
            return std::abs(shown.red() - colour.red()) < 80 && std::abs(shown.green() - colour.green()) < 80
                && std::abs(shown.blue() - colour.blue()) < 80;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(near(desktop::pixelAt(top), above) && near(desktop::pixelAt(bottom), below),
                                  qPrintable(desktop::pixelAt(top).name() + u' ' + desktop::pixelAt(bottom).name()),
                                  test::waitLimitMs);
    }

    // After all those drops, a diagram dropped still becomes its notes.
    void aCardStillSavesAfterTheDrops()
    {
        CardoraProcess& cardora = m_session->cardora();
        const qsizetype seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(writeTwoLabelDiagram(m_folder), dropField), qPrintable(m_session->failure()));
        const auto loaded = [&] {
            const QStringList lines = cardora.lines().mid(seen);
            return std::any_of(lines.cbegin(), lines.cend(),
                               [](const QString& line) { return line.startsWith(QStringLiteral("✅ Loaded local image")); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(loaded(), test::waitLimitMs);
        QVERIFY2(m_session->waitForEditorFocus(), qPrintable(m_session->failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_VERIFY2_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ Created 2 image occlusion notes"))
                                      || cardora.hasLine(QStringLiteral("❌ Image occlusion failed")),
                                  qPrintable(cardora.lines().mid(seen).join(u'\n')), test::waitLimitMs);
        QCOMPARE(m_session->sandbox.anki.addedNotes().size(), 2);
        // Saved, the editor goes.
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), test::waitLimitMs);
    }

    // Last, as it ends cardora: SIGTERM while the helper draws an SVG that
    // would take it to its CPU limit. The quit ends the helper rather than
    // wait for it, and still removes and releases what it must.
    void aQuitDuringADecodeRunsWhole()
    {
        QVERIFY2(m_session->showEditorFor(QStringLiteral("heart")), qPrintable(m_session->failure()));
        QVERIFY2(m_session->switchToImageOcclusion(), qPrintable(m_session->failure()));
        const PictureCase* picture = named(m_cases, QStringLiteral("SVG of 1000 nested uses"));
        QVERIFY(picture);
        const QString file = writeFile(m_folder, QStringLiteral("drawing.svg"), picture->bytes);
        const QString lockPath = m_session->sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock");
        QVERIFY(QFile::exists(lockPath));
        CardoraProcess& cardora = m_session->cardora();
        const qsizetype seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(file, dropField), qPrintable(m_session->failure()));
        // The helper is drawing.
        qint64 helper = 0;
        QVERIFY(QTest::qWaitFor([&] { return cpuSeconds(helper = workingPictureHelperOf(cardora.processId())) >= 0.3; },
                                test::waitLimitMs));
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        double spent = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                spent = std::max(spent, cpuSeconds(helper));
                return cardora.hasExited();
            },
            test::waitLimitMs));
        QVERIFY(!cardora.wasKilled());
        // Ended by the quit, well before its own limit, with no verdict.
        QTRY_COMPARE_WITH_TIMEOUT(cpuSeconds(helper), -1.0, test::waitLimitMs);
        QVERIFY2(spent < 15, qPrintable(QString::number(spent)));
        const QStringList lines = cardora.lines().mid(seen);
        QVERIFY2(!lines.contains(QStringLiteral("❌ File is not a valid image")), qPrintable(lines.join(u'\n')));
        QCOMPARE(cardora.exitCode(), 0);
        QVERIFY(!QFile::exists(lockPath));
        QCOMPARE(QDir(m_temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

CARDORA_TEST(PictureDropE2eTest)
#include "PictureDropE2eTest.moc"
