#include "AsyncWait.h"
#include "ClipboardOwner.h"
#include "EncodedImages.h"
#include "PictureCases.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QProcess>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

// A picture another program holds on the clipboard is saved before a
// capture so that it can be put back: as the bytes its owner gave, never
// decoded, whatever its size or its header says; the other encodings its
// owner offered are written from those bytes only when a paste asks.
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

    // Put back, the picture is pasted into another program as the bytes its
    // owner gave, and in another type as the same picture.
    void aPicturePutBackIsPastedInEveryType()
    {
        const QImage photo = noise(QSize(300, 200));
        const QByteArray png = encoded(photo, "PNG");
        X11SelectionReader reader;
        std::optional<PasteboardContents> saved;
        {
            const quint32 before = reader.owner("CLIPBOARD");
            ClipboardOwner owner(png, "image/png");
            QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
            QVERIFY(waitForNewOwner(reader, before));
            X11Pasteboard pasteboard;
            saved = await(pasteboard.contents(), waitLimitMs);
            QVERIFY(saved);
        }
        X11Pasteboard pasteboard;
        pasteboard.setContents(*saved);
        for (const char* type : {"image/png", "image/bmp"}) {
            QProcess paste;
            paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                  QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                  QString::fromLatin1(type)});
            // We own the clipboard: the event loop answers while xclip asks.
            QTRY_VERIFY_WITH_TIMEOUT(paste.state() == QProcess::NotRunning, waitLimitMs);
            const QByteArray pasted = paste.readAllStandardOutput();
            if (qstrcmp(type, "image/png") == 0)
                QVERIFY(pasted == png);
            QCOMPARE(QImage::fromData(pasted).convertToFormat(QImage::Format_RGB32),
                     photo.convertToFormat(QImage::Format_RGB32));
        }
    }
};

CARDORA_TEST(PasteboardPictureX11Test)
#include "PasteboardPictureX11Test.moc"
