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
        // xclip offers the one type.
        QVERIFY(saved->otherPictureTypes.isEmpty());
    }
};

CARDORA_TEST(PasteboardPictureX11Test)
#include "PasteboardPictureX11Test.moc"
