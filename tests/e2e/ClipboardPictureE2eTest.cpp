// A picture another program holds on the clipboard while the hot key copies
// the selected text: cardora keeps the owner's bytes and puts them back, so
// the editor comes up without decoding the picture and without holding its
// bitmap, and a paste elsewhere still gets the picture, in its own type and
// in another one written on request.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "FlatPng.h"
#include "LangCardoraSession.h"
#include "ProcessProbe.h"
#include "Sanitized.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace cardora;
using namespace cardora::test;

namespace {

constexpr qint64 megabyte = 1024 * 1024;

// What a paste of the clipboard in that type gets, written to the file.
bool paste(const QString& type, const QString& file)
{
    QProcess xclip;
    xclip.setStandardOutputFile(file);
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"), type});
    return xclip.waitForFinished(waitLimitMs) && xclip.exitStatus() == QProcess::NormalExit && xclip.exitCode() == 0;
}

QStringList offeredTypes()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), QStringLiteral("TARGETS")});
    xclip.waitForFinished(waitLimitMs);
    return QString::fromUtf8(xclip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class ClipboardPictureE2eTest : public E2eTestCase {
    Q_OBJECT

private slots:
    void aPictureOnTheClipboardIsPutBackUndecoded()
    {
        requireDesktopAndProgram();
        QTemporaryDir folder;
        const QByteArray png = FlatPng{QSize(11000, 11000)}.bytes();
        const QString file = folder.filePath(QStringLiteral("photo.png"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(png);
        }
        LangCardoraSession session;
        QVERIFY2(session.start(), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();

        // Another program holds the picture, and only as PNG.
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), file});
        QVERIFY(QTest::qWaitFor([] { return offeredTypes().contains(QStringLiteral("image/png")); }, waitLimitMs));

        // The selected text is read through the clipboard (the window is an
        // editor's that needs it): the picture is kept aside, then put back.
        const qint64 before = residentBytes(cardora.processId());
        Watch watch(cardora.processId());
        watch.sample();
        const qsizetype seen = cardora.lines().size();
        const auto capture = [&] { return cardora.lines().mid(seen).join(u'\n'); };
        QVERIFY2(session.showEditorFor(QStringLiteral("photosynthesis"), QStringLiteral("Code")),
                 qPrintable(session.failure() + u'\n' + capture()));
        const auto ended = [&] {
            watch.sample();
            return cardora.hasLine(QStringLiteral("♻️ Restored old clipboard content"))
                || cardora.hasLine(QStringLiteral("⚠️ Clipboard owner did not answer"));
        };
        QVERIFY2(QTest::qWaitFor(ended, waitLimitMs), qPrintable(capture()));
        // The capture gives the owner a second to hand its picture over,
        // which the sanitizers can take on a loaded machine.
        if (builtWithAddressSanitizer() && cardora.hasLine(QStringLiteral("⚠️ Clipboard owner did not answer")))
            QSKIP("the owner's picture did not come within the capture's second under the sanitizers");
        QVERIFY2(cardora.hasLine(QStringLiteral("♻️ Restored old clipboard content")), qPrintable(capture()));
        QVERIFY2(cardora.hasLine(QStringLiteral("✅ Got text via clipboard: 14 chars")), qPrintable(capture()));
        watch.sample();
        const qint64 after = residentBytes(cardora.processId());
        qInfo("cardora held %lld MB before the hot key, %lld MB at most until the picture was back, %lld MB after",
              before / megabyte, watch.peakCardora() / megabyte, after / megabyte);
        QVERIFY2(watch.peakCardora() - before < 100 * megabyte,
                 qPrintable(QStringLiteral("%1 MB, then %2 MB").arg(before / megabyte).arg(watch.peakCardora() / megabyte)));
        QVERIFY2(after - before < 100 * megabyte,
                 qPrintable(QStringLiteral("%1 MB, then %2 MB").arg(before / megabyte).arg(after / megabyte)));
        QVERIFY2(watch.worstSecond() <= 0.5, qPrintable(QString::number(watch.worstSecond())));

        // Pasted elsewhere: the owner's own bytes, and a BMP of the picture.
        QVERIFY2(offeredTypes().contains(QStringLiteral("image/bmp")), qPrintable(offeredTypes().join(u' ')));
        const QString asPng = folder.filePath(QStringLiteral("pasted.png"));
        QVERIFY(paste(QStringLiteral("image/png"), asPng));
        QFile pastedPng(asPng);
        QVERIFY(pastedPng.open(QIODevice::ReadOnly));
        QVERIFY(pastedPng.readAll() == png);
        QVERIFY(!cardora.hasExited());
        // Under the sanitizers the helper's conversion of 121 megapixels
        // outlasts its 30 s on a loaded machine, and the paste gets nothing:
        // there, the picture helper's and the clipboard's own tests convert
        // smaller pictures.
        if (builtWithAddressSanitizer())
            return;
        const QString asBmp = folder.filePath(QStringLiteral("pasted.bmp"));
        QVERIFY(paste(QStringLiteral("image/bmp"), asBmp));
        QFile pastedBmp(asBmp);
        QVERIFY(pastedBmp.open(QIODevice::ReadOnly));
        const QByteArray header = pastedBmp.read(26);
        QVERIFY2(header.startsWith("BM"), qPrintable(QString::fromLatin1(header.toHex())));
        QCOMPARE(qFromLittleEndian<qint32>(header.constData() + 18), 11000);
        QCOMPARE(std::abs(qFromLittleEndian<qint32>(header.constData() + 22)), 11000);
        QCOMPARE(pastedBmp.size(), qint64(qFromLittleEndian<quint32>(header.constData() + 2)));
    }
};

CARDORA_TEST(ClipboardPictureE2eTest)
#include "ClipboardPictureE2eTest.moc"
