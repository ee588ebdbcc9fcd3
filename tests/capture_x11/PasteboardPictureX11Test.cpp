#include "AsyncWait.h"
#include "ClipboardOwner.h"
#include "EncodedImages.h"
#include "PictureCases.h"
#include "PictureHelperProcesses.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "FlatPng.h"
#include "HelperProcess.h"

#include "platform/IsolatedPictureReader.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <future>

using namespace cardora;
using namespace cardora::test;

namespace {

// What another program gets pasting the clipboard in the type (empty when
// the type is refused). Our event loop answers while it asks.
std::optional<QByteArray> pasted(const QString& type)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, waitLimitMs))
        return std::nullopt;
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return xclip.readAllStandardOutput();
}

QStringList offeredTypes()
{
    return QString::fromLatin1(pasted(QStringLiteral("TARGETS")).value_or(QByteArray()))
        .split(u'\n', Qt::SkipEmptyParts);
}

// A drawing of at least the given size (a comment pads it).
QByteArray drawing(qsizetype atLeast)
{
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='200'>"
                     "<rect width='300' height='200' fill='#2a7'/>";
    if (atLeast > svg.size())
        svg += "<!--" + QByteArray(atLeast - svg.size(), 'x') + "-->";
    return svg + "</svg>";
}

QByteArray drawingOfNestedUses()
{
    for (const PictureCase& picture : picturesOnlyTheHelperBounds())
        if (picture.name.startsWith(QLatin1String("SVG of")))
            return picture.bytes;
    return {};
}

} // namespace

// A picture another program holds on the clipboard is saved before a
// capture so that it can be put back: as the bytes its owner gave, never
// decoded, whatever its size or its header says; the other encodings its
// rasters most asked for are written from those bytes on a worker after the
// put-back, and offered once in hand.
class PasteboardPictureX11Test : public QObject {
    Q_OBJECT
private slots:
    void aCopiedPictureIsSavedAsItsBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("small") << encoded(noise(QSize(300, 200)));
        QTest::newRow("8000x6000") << largePicture("PNG");
        QTest::newRow("not a picture") << QByteArray("no picture here");
        for (const PictureCase& picture : hostilePictures())
            QTest::newRow(qPrintable(picture.name)) << picture.bytes;
    }
    void aCopiedPictureIsSavedAsItsBytes()
    {
        QFETCH(QByteArray, bytes);
        X11SelectionReader reader;
        const quint32 before = reader.owner("CLIPBOARD");
        ClipboardOwner owner(bytes, "image/png");
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        X11Pasteboard pasteboard;
        const std::optional<PasteboardContents> saved = await(pasteboard.contents(), 60000);
        QVERIFY(saved);
        QCOMPARE(saved->formats.size(), 1);
        QCOMPARE(saved->formats.first().first, QStringLiteral("image/png"));
        QVERIFY(saved->formats.first().second == bytes);
        QVERIFY(saved->image.isNull());
        // Offered again in the types Qt writes, as a picture put back was.
        QVERIFY(saved->otherPictureTypes.contains(QStringLiteral("image/bmp")));
        QVERIFY(!saved->otherPictureTypes.contains(QStringLiteral("image/png")));
    }

    // Put back, every type offered gives the picture: the owner's own bytes
    // under the types read from it (a drawing and an animation besides the
    // raster, which nothing could write again), and the common rasters once
    // written from it. A type that would answer empty is never offered, and
    // a reader of our own gets the contents back as they went in.
    void everyTypeOfferedBackGivesThePicture_data()
    {
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<QByteArrayList>("bytes");
        QTest::addColumn<QStringList>("notOfferedBack");
        const QByteArray png = encoded(noise(QSize(300, 200)), "PNG");
        const QByteArray gif = flatGif(QSize(300, 200));
        const QByteArray svg = drawing(0);
        QTest::newRow("PNG") << QStringList{"image/png"} << QByteArrayList{png} << QStringList{};
        QTest::newRow("PNG, GIF and SVG")
            << QStringList{"image/png", "image/gif", "image/svg+xml"} << QByteArrayList{png, gif, svg} << QStringList{};
        QTest::newRow("an SVG too large to keep")
            << QStringList{"image/png", "image/svg+xml"}
            << QByteArrayList{png, drawing(X11Pasteboard::besidesBytes)} << QStringList{"image/svg+xml"};
    }
    void everyTypeOfferedBackGivesThePicture()
    {
        QFETCH(QStringList, types);
        QFETCH(QByteArrayList, bytes);
        QFETCH(QStringList, notOfferedBack);
        std::optional<PasteboardContents> saved = savedFromOwner(types, bytes);
        QVERIFY(saved);
        X11Pasteboard pasteboard;
        pasteboard.setContents(*saved);
        const std::optional<PasteboardContents> ours = await(pasteboard.contents(), waitLimitMs);
        QVERIFY(ours);
        QCOMPARE(ours->formats, saved->formats);
        QCOMPARE(ours->otherPictureTypes, saved->otherPictureTypes);

        // Written on a worker and offered from then on.
        QStringList offered;
        QTRY_VERIFY_WITH_TIMEOUT((offered = offeredTypes()).contains(QStringLiteral("image/bmp"))
                                     && offered.contains(QStringLiteral("image/jpeg")),
                                 waitLimitMs);
        const QSize size = QImage::fromData(bytes.first()).size();
        for (const QString& type : offered) {
            if (!type.startsWith(QLatin1String("image/")))
                continue;
            QVERIFY2(!notOfferedBack.contains(type), qPrintable(type));
            const std::optional<QByteArray> given = pasted(type);
            QVERIFY2(given && !given->isEmpty(), qPrintable(type));
            if (const qsizetype owners = types.indexOf(type); owners >= 0)
                QVERIFY2(*given == bytes.at(owners), qPrintable(type));
            else
                QCOMPARE(QImage::fromData(*given).size(), size);
        }
        for (const QString& type : types)
            QCOMPARE(offered.contains(type), !notOfferedBack.contains(type));
    }

    // While the picture helper is busy with another picture, the types not
    // yet written are not offered: a paste in one is refused at once, and
    // is answered before the helper is free (the barrier), never held for it.
    void aPasteOfATypeNotYetWrittenIsRefusedAtOnce()
    {
        const QByteArray png = encoded(noise(QSize(64, 48)), "PNG");
        std::optional<PasteboardContents> saved = savedFromOwner({QStringLiteral("image/png")}, {png});
        QVERIFY(saved);
        IsolatedPictureReader::Limits limits;
        limits.cpuSeconds = 600;
        limits.wallMilliseconds = 600'000;
        const PictureReadCancel cancel;
        const QByteArray slowDrawing = drawingOfNestedUses();
        std::future<PictureReader::Result> busy = std::async(std::launch::async, [slowDrawing, limits, cancel] {
            return IsolatedPictureReader::read(slowDrawing, QSize(64, 64), limits, cancel);
        });
        const auto cancelled = qScopeGuard([&] {
            cancel.cancel();
            busy.wait();
        });
        QTRY_VERIFY_WITH_TIMEOUT(aPictureHelperIsAtWork(), waitLimitMs);

        X11Pasteboard pasteboard;
        pasteboard.setContents(*saved);
        QVERIFY(!offeredTypes().contains(QStringLiteral("image/bmp")));
        // Refused: xclip says so by giving nothing.
        QVERIFY(pasted(QStringLiteral("image/bmp")).value_or(QByteArray()).isEmpty());
        QVERIFY(pasted(QStringLiteral("image/png")) == png);
        QVERIFY2(busy.wait_for(std::chrono::seconds(0)) != std::future_status::ready,
                 "the helper was done before the paste was answered");

        cancel.cancel();
        busy.wait();
        QTRY_VERIFY_WITH_TIMEOUT(offeredTypes().contains(QStringLiteral("image/bmp")), waitLimitMs);
        const std::optional<QByteArray> bmp = pasted(QStringLiteral("image/bmp"));
        QVERIFY(bmp);
        QCOMPARE(QImage::fromData(*bmp, "BMP").size(), QSize(64, 48));
    }

private:
    // The contents saved from another program that offers the bytes under
    // the types; the owner is gone afterwards, as a closed program is.
    std::optional<PasteboardContents> savedFromOwner(const QStringList& types, const QByteArrayList& bytes)
    {
        QTemporaryDir folder;
        QStringList pairs;
        for (qsizetype i = 0; i < types.size(); ++i) {
            QFile file(folder.filePath(QString::number(i)));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes.at(i)) != bytes.at(i).size())
                return std::nullopt;
            pairs << types.at(i) + u'=' + file.fileName();
        }
        X11SelectionReader reader;
        const quint32 before = reader.owner("CLIPBOARD");
        HelperProcess owner(QStringLiteral("picture_owner"), pairs);
        if (!owner.waitForLine(QStringLiteral("ready")) || !waitForNewOwner(reader, before))
            return std::nullopt;
        X11Pasteboard pasteboard;
        std::optional<PasteboardContents> saved = await(pasteboard.contents(), waitLimitMs);
        if (!saved)
            return std::nullopt;
        // What came in time is the owner's own bytes.
        for (qsizetype i = 0; i < types.size(); ++i)
            for (const auto& [format, kept] : saved->formats)
                if (format == types.at(i) && kept != bytes.at(i))
                    return std::nullopt;
        return saved;
    }
};

CARDORA_TEST(PasteboardPictureX11Test)
#include "PasteboardPictureX11Test.moc"
