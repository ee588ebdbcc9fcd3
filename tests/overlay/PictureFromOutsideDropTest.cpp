#include "EncodedImages.h"
#include "LogCapture.h"
#include "OverlayFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/PictureWire.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayViewModel.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/Pasteboard.h"

#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

QByteArray png()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    return encoded(image);
}

// Another program's picture as Qt's X11 drop and clipboard data give it:
// its bytes fetched from the program at each ask (a slow one answers
// nothing the first time), and Qt's image variant fetched again and
// decoded in this process.
class ProgramsPicture : public QMimeData {
public:
    mutable int asked = 0;
    mutable int decoded = 0;
    QStringList formats() const override
    {
        return {QStringLiteral("image/png"), QStringLiteral("application/x-qt-image")};
    }
    bool hasFormat(const QString& format) const override { return formats().contains(format); }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        if (format == QLatin1String("image/png"))
            return ++asked == 1 ? QByteArray() : png();
        if (format == QLatin1String("application/x-qt-image")) {
            ++decoded;
            ++asked;
            return QImage::fromData(png());
        }
        return QMimeData::retrieveData(format, type);
    }
};

} // namespace

// A picture from another program is decoded only by the picture helper:
// whatever Qt offers to decode from a drop or the clipboard is taken only
// from data of this process, whose picture is already in hand.
class PictureFromOutsideDropTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QString m_realHelper;

private slots:
    void initTestCase() { m_realHelper = IsolatedPictureReader::helperPath(); }
    void cleanup() { IsolatedPictureReader::setHelperPath(m_realHelper); }

    void aDropWhoseFirstAnswerIsEmptyIsNotDecodedHere_data()
    {
        QTest::addColumn<bool>("fromThisApp");
        QTest::newRow("another program's drag") << false;
        QTest::newRow("a drag of ours") << true;
    }
    void aDropWhoseFirstAnswerIsEmptyIsNotDecodedHere()
    {
        QFETCH(bool, fromThisApp);
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        LogCapture log;
        ProgramsPicture mime;
        QCOMPARE(zone.handleImageDrop(&mime, fromThisApp), fromThisApp);
        QCOMPARE(mime.decoded, fromThisApp ? 1 : 0);
        if (fromThisApp) {
            QTRY_VERIFY_WITH_TIMEOUT(vm.selectedImageData().has_value(), waitLimitMs);
        } else {
            // Asked once, and nothing more.
            QCOMPARE(mime.asked, 1);
            QVERIFY(log.contains(QStringLiteral("⚠️ Could not extract image or URL from drop")));
            QCoreApplication::processEvents();
            QVERIFY(!vm.selectedImageData());
        }
    }

    // The clipboard's contents, kept to be put back after a capture: another
    // program's picture is kept as its bytes, never decoded here.
    void anotherProgramsClipboardPictureIsKeptAsItsBytes()
    {
        ProgramsPicture mime;
        const PasteboardContents kept = PasteboardContents::fromMimeData(&mime);
        QCOMPARE(mime.decoded, 0);
        QCOMPARE(mime.asked, 1);
        QVERIFY(kept.image.isNull());
        ProgramsPicture ours;
        QVERIFY(!PasteboardContents::fromMimeData(&ours, true).image.isNull());
    }

    // Where no picture from outside can be read (the helper could not
    // install its system-call filter, or start a thread with the system at
    // its limit of processes), the field dropped on says why, until the
    // next drop.
    void aFieldSaysWhenNoPictureCanBeReadHere_data()
    {
        QTest::addColumn<QByteArray>("said");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("why");
        QTest::newRow("no filter") << QByteArray("echo 'wall: filter off landlock 0 namespaces' >&2")
                                   << pictureHelperWithoutFilter
                                   << "pictures from outside cannot be opened here.";
        QTest::newRow("at the task limit") << QByteArray(":") << pictureHelperWithoutThreads
                                           << "Close some programs and try again.";
    }
    void aFieldSaysWhenNoPictureCanBeReadHere()
    {
        QFETCH(QByteArray, said);
        QFETCH(int, code);
        QFETCH(QString, why);
        const QString helper = m_folder.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        {
            QFile script(helper);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write("#!/bin/sh\n" + said + "\nexit " + QByteArray::number(code) + '\n');
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        const QString picture = m_folder.filePath(QStringLiteral("picture.png"));
        {
            QFile file(picture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(png());
        }
        OverlayFixture f;
        OverlayViewModel vm(QString(), f.preferences);
        ImageDropZoneView zone(&vm);
        auto* told = zone.findChild<QLabel*>(QStringLiteral("dropFailure"));
        QVERIFY(told);
        QMimeData file;
        file.setUrls({QUrl::fromLocalFile(picture)});

        IsolatedPictureReader::setHelperPath(helper);
        QVERIFY(zone.handleImageDrop(&file));
        QTRY_VERIFY_WITH_TIMEOUT(told->isVisibleTo(&zone), waitLimitMs);
        QVERIFY2(told->text().endsWith(why), qPrintable(told->text()));
        QVERIFY(!vm.selectedImageData());

        // The cause is that read's: a file refused from its header alone
        // is not told it.
        QMimeData text;
        const QString notPicture = m_folder.filePath(QStringLiteral("notes.txt"));
        {
            QFile file(notPicture);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("plain text, no picture");
        }
        text.setUrls({QUrl::fromLocalFile(notPicture)});
        LogCapture log;
        QVERIFY(zone.handleImageDrop(&text));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("❌ File is not a valid image")), waitLimitMs);
        QVERIFY(!told->isVisibleTo(&zone));

        IsolatedPictureReader::setHelperPath(m_realHelper);
        QVERIFY(zone.handleImageDrop(&file));
        QVERIFY(!told->isVisibleTo(&zone));
        QTRY_VERIFY_WITH_TIMEOUT(vm.selectedImageData().has_value(), waitLimitMs);
    }
};

CARDORA_TEST(PictureFromOutsideDropTest)
#include "PictureFromOutsideDropTest.moc"
