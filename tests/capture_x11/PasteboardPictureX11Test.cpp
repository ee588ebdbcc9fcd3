#include "AsyncWait.h"
#include "ClipboardOwner.h"
#include "EncodedImages.h"
#include "PictureCases.h"
#include "TestRegistry.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// A picture another program holds on the clipboard is saved before a
// capture so that it can be put back: as its bytes and as a picture (every
// other encoding comes from that), whatever its size up to the bound of a
// whole decode; past it, or when it is no picture, as its bytes alone.
class PasteboardPictureX11Test : public QObject {
    Q_OBJECT
private slots:
    void aCopiedPictureIsSavedAsBytesAndPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size"); // of the picture saved; empty: the bytes alone
        QTest::newRow("small") << encoded(noise(QSize(300, 200))) << QSize(300, 200);
        QTest::newRow("8000x6000, past what Qt decodes whole") << largePicture("PNG") << QSize(8000, 6000);
        QTest::newRow("not a picture") << QByteArray("no picture here") << QSize();
        // Headers that declare more work than a decode may cost are never
        // decoded: they go back as their bytes alone.
        for (const PictureCase& picture : hostilePictures())
            QTest::newRow(qPrintable(picture.name)) << picture.bytes << QSize();
    }
    void aCopiedPictureIsSavedAsBytesAndPicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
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
        QCOMPARE(saved->image.isNull(), size.isEmpty());
        if (!size.isEmpty())
            QCOMPARE(saved->image.size(), size);
    }
};

CARDORA_TEST(PasteboardPictureX11Test)
#include "PasteboardPictureX11Test.moc"
