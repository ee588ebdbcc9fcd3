#include "AsyncWait.h"
#include "EncodedImages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

Q_DECLARE_METATYPE(cardora::PasteboardContents)

namespace {

PasteboardContents withFormats(QList<QPair<QString, QByteArray>> formats, QStringList otherPictureTypes = {})
{
    PasteboardContents contents;
    contents.formats = std::move(formats);
    contents.otherPictureTypes = std::move(otherPictureTypes);
    return contents;
}

} // namespace

// What the clipboard gives is ours only while it is the very data we wrote:
// Qt's own ownership flag stays set until this process has handled the
// server's word that another program took the clipboard, and a read before
// then must still treat that program's picture as what it is.
class PasteboardOwnDataX11Test : public QObject {
    Q_OBJECT
private slots:
    void anotherProgramsPictureIsKeptAsItsBytesBeforeWeHearOfIt()
    {
        X11Pasteboard pasteboard;
        pasteboard.setString(QStringLiteral("put back"));
        X11SelectionReader reader;
        const quint32 ours = reader.owner("CLIPBOARD");
        QVERIFY(ours != 0);

        const QByteArray png = encoded(noise(QSize(300, 200)), "PNG");
        QTemporaryFile file;
        QVERIFY(file.open() && file.write(png) == png.size() && file.flush());
        QProcess owner;
        owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        owner.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("picture_owner"),
                     QStringLiteral("image/png=") + file.fileName()});
        const auto stopped = qScopeGuard([&] {
            owner.kill();
            owner.waitForFinished(waitLimitMs);
        });
        // Blocking reads: no event of ours is handled until the read below,
        // so Qt has not yet heard that we lost the clipboard.
        QByteArray said;
        while (!said.contains("ready\n")) {
            QVERIFY2(owner.waitForReadyRead(waitLimitMs), "the other program never took the clipboard");
            said += owner.readAllStandardOutput();
        }
        QVERIFY(reader.owner("CLIPBOARD") != ours);
        QVERIFY2(QGuiApplication::clipboard()->ownsClipboard(), "Qt already knew: nothing stale to read past");

        const std::optional<PasteboardContents> read = await(pasteboard.contents());
        QVERIFY(read);
        QVERIFY(read->image.isNull());
        QList<QByteArray> pngs;
        for (const auto& [format, bytes] : read->formats)
            if (format == QLatin1String("image/png"))
                pngs.append(bytes);
        QCOMPARE(pngs.size(), 1);
        QVERIFY(pngs.first() == png);
    }

    // Data another part of this process put there is not what we wrote: it
    // is read as another program's, its picture kept as the bytes offered.
    void aPictureThisProcessPutThereOtherwiseIsKeptAsItsBytes()
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        auto* data = new QMimeData;
        data->setText(QStringLiteral("previous text"));
        data->setImageData(image);
        X11Pasteboard pasteboard;
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);

        const std::optional<PasteboardContents> read = await(pasteboard.contents());
        QVERIFY(read);
        QVERIFY(read->image.isNull());
        QCOMPARE(read->text(), std::optional<QString>(QStringLiteral("previous text")));
        QByteArray png;
        for (const auto& [format, bytes] : read->formats)
            if (format == QLatin1String("image/png"))
                png = bytes;
        QCOMPARE(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32), image);
    }

    // What we put back is read as it went in: a picture with the types to be
    // written from it, a decoded image, texts.
    void ourPutBackIsGivenBackAsItWentIn_data()
    {
        QTest::addColumn<PasteboardContents>("contents");
        const QByteArray png = encoded(noise(QSize(300, 200)), "PNG");
        QTest::newRow("picture") << withFormats({{QStringLiteral("image/png"), png}},
                                                {QStringLiteral("image/bmp"), QStringLiteral("image/jpeg")});
        PasteboardContents image;
        image.image = noise(QSize(30, 20));
        QTest::newRow("decoded image") << image;
        QTest::newRow("text and HTML") << withFormats({{QStringLiteral("text/plain"), QByteArray("déjà vu")},
                                                       {QStringLiteral("text/html"), QByteArray("<b>x</b>")}});
    }
    void ourPutBackIsGivenBackAsItWentIn()
    {
        QFETCH(PasteboardContents, contents);
        X11Pasteboard pasteboard;
        pasteboard.setContents(contents);
        const std::optional<PasteboardContents> read = await(pasteboard.contents());
        QVERIFY(read);
        QCOMPARE(read->formats, contents.formats);
        QCOMPARE(read->otherPictureTypes, contents.otherPictureTypes);
        QCOMPARE(read->image, contents.image);
    }

    // An empty text we wrote is a text; only another program's may be
    // nothing yet.
    void ourEmptyTextIsAText()
    {
        X11Pasteboard pasteboard;
        pasteboard.setString(QString());
        QCOMPARE(await(pasteboard.string()), std::optional<QString>(QString()));
    }
};

CARDORA_TEST(PasteboardOwnDataX11Test)
#include "PasteboardOwnDataX11Test.moc"
