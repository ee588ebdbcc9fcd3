// A picture another program holds on the clipboard while the hot key copies
// the selected text: cardora keeps the owner's bytes and puts them back.
// Pasted elsewhere afterwards, every type the clipboard offers gives the
// picture (the owner's own bytes, or a raster written from them on a worker
// before it was offered), while cardora's window answers at once and its
// memory stays bounded.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "FlatPng.h"
#include "LangCardoraSession.h"
#include "ProcessProbe.h"
#include "Sanitized.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace cardora;
using namespace cardora::test;

namespace {

constexpr qint64 megabyte = 1024 * 1024;

// What a paste of the clipboard in that type gets; nothing when refused.
std::optional<QByteArray> pasted(const QString& type, const QString& file)
{
    QProcess xclip;
    xclip.setStandardOutputFile(file);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    if (!xclip.waitForFinished(waitLimitMs) || xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    QFile out(file);
    if (!out.open(QIODevice::ReadOnly))
        return std::nullopt;
    return out.readAll();
}

QStringList offeredTypes()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("TARGETS")});
    xclip.waitForFinished(waitLimitMs);
    return QString::fromUtf8(xclip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// A photo with noise in the low bits of its first `noisy` pixels (all of
// them by default), flat after them: 800x600 of noise is a PNG of about
// 650 KB.
QByteArray photo(QSize size, QSize noisy = QSize())
{
    if (!noisy.isValid())
        noisy = size;
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff604020u | (x < noisy.width() && y < noisy.height() ? (seed >> 8) & 0x070707u : 0);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray drawing()
{
    return "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='480'>"
           "<circle cx='320' cy='240' r='200' fill='#2a7'/></svg>";
}

QSize sizeOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Decoded whole: a header alone could lie.
    reader.setAllocationLimit(0);
    return reader.read().size();
}

} // namespace

class ClipboardPictureE2eTest : public E2eTestCase {
    Q_OBJECT

private slots:
    void everyTypeOfferedBackGivesThePicture_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QByteArrayList>("bytes");
        QTest::addColumn<bool>("byXclip");
        // The capture waits a second for the owner, and a busy machine moves
        // a 15 MB answer through the X server in no less: each owner hands
        // over what a busy machine moves in time. Ours answers in one piece,
        // a camera-sized picture of about 1 MB that the helper writes 12 MP
        // copies of; xclip in small pieces.
        QTest::newRow("12 MP photo as PNG") << QStringList{"image/png"}
                                            << QByteArrayList{photo(QSize(4000, 3000), QSize(800, 600))} << false;
        QTest::newRow("photo as PNG from xclip") << QStringList{"image/png"} << QByteArrayList{photo(QSize(800, 600))}
                                                 << true;
        QTest::newRow("PNG, GIF and SVG") << QStringList{"image/png", "image/gif", "image/svg+xml"}
                                          << QByteArrayList{photo(QSize(640, 480)), flatGif(QSize(640, 480)), drawing()}
                                          << false;
    }
    void everyTypeOfferedBackGivesThePicture()
    {
        QFETCH(QStringList, types);
        QFETCH(QByteArrayList, bytes);
        QFETCH(bool, byXclip);
        requireDesktopAndProgram();
        QTemporaryDir folder;
        QStringList pairs;
        for (qsizetype i = 0; i < types.size(); ++i) {
            QFile out(folder.filePath(QStringLiteral("owned%1").arg(i)));
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bytes.at(i)) == bytes.at(i).size());
            pairs << types.at(i) + u'=' + out.fileName();
        }
        LangCardoraSession session;
        // A sanitized build keeps what it frees aside, up to 256 MB, to
        // catch a use after free: here only a little, so that what cardora
        // holds is what it keeps.
        QProcessEnvironment environment;
        if (builtWithAddressSanitizer())
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":quarantine_size_mb=8"));
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();

        // The editor has been shown once, so that its window is there to
        // ping throughout the capture (hidden, it still answers).
        QVERIFY2(session.showEditorFor(QStringLiteral("warm"), QStringLiteral("Code")), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("Escape"));
        QVERIFY(QTest::qWaitFor([] { return desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(); },
                                waitLimitMs));
        Watch watch(cardora.processId());
        QVERIFY(watch.pingWindow(session.editorWindow().toUInt()));

        // Another program holds the picture: xclip, or a program of ours
        // that offers every type.
        QProcess xclip;
        std::unique_ptr<LangChildWindow> owner;
        if (byXclip) {
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"), types.first(),
                                                  QStringLiteral("-i"), pairs.first().section(u'=', 1)});
        } else {
            owner = std::make_unique<LangChildWindow>(QStringLiteral("clipboard_picture_owner"), pairs);
            QVERIFY(QTest::qWaitFor([&] { return owner->hasLine(QStringLiteral("ready")); }, waitLimitMs));
        }
        const auto ownerGone = qScopeGuard([&] {
            xclip.kill();
            xclip.waitForFinished(5000);
        });
        QVERIFY2(QTest::qWaitFor([&] { return offeredTypes().contains(types.first()); }, waitLimitMs),
                 qPrintable(offeredTypes().join(u' ') + u' ' + QString::fromLocal8Bit(xclip.readAllStandardError())));

        // The selected text is read through the clipboard (the window is an
        // editor's that needs it): the picture is kept aside, then put back.
        const qint64 before = residentBytes(cardora.processId());
        watch.sample();
        qsizetype seen = cardora.lines().size();
        const auto capture = [&] { return cardora.lines().mid(seen).join(u'\n'); };
        const QString noAnswer = QStringLiteral("⚠️ Clipboard owner did not answer");
        const QString noCopy = QStringLiteral("❌ Clipboard method failed - no new content captured");
        // An owner that hands a picture over in small pieces may not make
        // it within the capture's second on a very busy machine, nor the
        // editor its copy within the capture's wait for it; the user would
        // press the hot key again, and so does the test. A picture that
        // never comes is a failure.
        for (int attempt = 0;; ++attempt) {
            QVERIFY2(session.showEditorFor(QStringLiteral("photosynthesis"), QStringLiteral("Code")),
                     qPrintable(session.failure() + u'\n' + capture()));
            const auto ended = [&] {
                watch.sample();
                return capture().contains(QStringLiteral("♻️ Restored old clipboard content")) || capture().contains(noAnswer);
            };
            QVERIFY2(QTest::qWaitFor(ended, waitLimitMs), qPrintable(capture()));
            if (!capture().contains(noAnswer) && !capture().contains(noCopy))
                break;
            if (attempt == 2)
                QFAIL(qPrintable(QStringLiteral("the owner's picture or the copy did not come in time, three times over:\n")
                                 + capture()));
            desktop::pressKeys(QStringLiteral("Escape"));
            QVERIFY(QTest::qWaitFor([] { return desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(); },
                                    waitLimitMs));
            seen = cardora.lines().size();
        }
        QVERIFY2(capture().contains(QStringLiteral("♻️ Restored old clipboard content")), qPrintable(capture()));
        QVERIFY2(capture().contains(QStringLiteral("✅ Got text via clipboard: 14 chars")), qPrintable(capture()));

        // The rasters written from the picture come on a worker, and only
        // then are offered.
        QStringList offered;
        const auto written = [&] {
            watch.sample();
            offered = offeredTypes();
            return offered.contains(QStringLiteral("image/bmp")) && offered.contains(QStringLiteral("image/jpeg"));
        };
        QVERIFY2(QTest::qWaitFor(written, waitLimitMs), qPrintable(offered.join(u' ')));
        const QSize size = sizeOf(bytes.first());
        for (const QString& type : offered) {
            if (!type.startsWith(QLatin1String("image/")))
                continue;
            const std::optional<QByteArray> given = pasted(type, folder.filePath(QStringLiteral("pasted")));
            watch.sample();
            QVERIFY2(given && !given->isEmpty(), qPrintable(type));
            if (const qsizetype owners = types.indexOf(type); owners >= 0)
                QVERIFY2(*given == bytes.at(owners), qPrintable(type));
            else
                QCOMPARE(sizeOf(*given), size);
            qInfo("%s: %lld bytes", qPrintable(type), qint64(given->size()));
        }
        for (const QString& type : types)
            QVERIFY2(offered.contains(type), qPrintable(type));
        QVERIFY(!cardora.hasExited());

        const qint64 after = residentBytes(cardora.processId());
        qInfo("cardora held %lld MB before the hot key, %lld MB at most, %lld MB after the pastes; its window "
              "answered within %.0f ms",
              before / megabyte, watch.peakCardora() / megabyte, after / megabyte, watch.worstAnswerMs());
        QVERIFY2(after - before < 100 * megabyte,
                 qPrintable(QStringLiteral("%1 MB, then %2 MB").arg(before / megabyte).arg(after / megabyte)));
        QVERIFY2(watch.worstAnswerMs() <= windowAnswerLimitMs, qPrintable(QString::number(watch.worstAnswerMs())));
    }
};

CARDORA_TEST(ClipboardPictureE2eTest)
#include "ClipboardPictureE2eTest.moc"
