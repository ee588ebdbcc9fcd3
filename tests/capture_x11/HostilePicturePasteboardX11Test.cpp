#include "AsyncWait.h"
#include "ClipboardOwner.h"
#include "PictureCases.h"
#include "TestRegistry.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

// Another program's clipboard picture is saved before a capture and put back
// after it. One whose header declares more work than a decode may cost is
// never decoded: it goes back as its bytes alone.
class HostilePicturePasteboardX11Test : public QObject {
    Q_OBJECT
private slots:
    void hostileHeadersGoBackAsTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        for (const PictureCase& picture : hostilePictures())
            QTest::newRow(qPrintable(picture.name)) << picture.bytes;
    }
    void hostileHeadersGoBackAsTheirBytes()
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
        QVERIFY(saved->formats.first().second == bytes);
        QVERIFY(saved->image.isNull());
    }
};

CARDORA_TEST(HostilePicturePasteboardX11Test)
#include "HostilePicturePasteboardX11Test.moc"
