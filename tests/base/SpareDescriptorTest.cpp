#include "TestRegistry.h"

#include "EncodedImages.h"
#include "NoFreeDescriptors.h"
#include "Sanitized.h"

#include "base/AtomicFile.h"
#include "base/PictureReader.h"
#include "base/SpareDescriptor.h"
#include "platform/IsolatedPictureReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Takes the spare's room: the spare is freed for this open, which keeps
// what it made, so that the spare cannot be taken back.
int holdTheSparesRoom()
{
    int held = -1;
    openWithSpare([&held] {
        held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return held >= 0;
    });
    return held;
}

} // namespace

// At its limit of open files, cardora's one spare descriptor makes room for
// the open of a settings file (read or written), and is taken back after;
// a spare already spent is told for what it is, never as the file's fault;
// and the picture helper, which needs more room than one, tells its cause.
class SpareDescriptorTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        keepSpareDescriptor();
        QVERIFY(spareDescriptorHeld());
    }

    void aSettingsFileIsReadAndWrittenAtTheLimit_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("written") << true;
    }
    void aSettingsFileIsReadAndWrittenAtTheLimit()
    {
        QFETCH(bool, write);
        const QString path = m_folder.filePath(QStringLiteral("settings.json"));
        QVERIFY(writeFileAtomically(path, "before"));
        const int before = openDescriptors();
        {
            const NoFreeDescriptors none;
            if (write) {
                QString error;
                QVERIFY2(writeFileAtomically(path, "after", &error), qPrintable(error));
            } else {
                bool lacked = true;
                const WholeFile whole = readWholeFile(path, &lacked);
                QCOMPARE(int(whole.status), int(WholeFile::Status::read));
                QCOMPARE(whole.bytes, QByteArray("before"));
                QVERIFY(!lacked);
            }
            // Taken back once the file was closed, for the next open.
            QVERIFY(spareDescriptorHeld());
        }
        QCOMPARE(bytesOf(path), write ? QByteArray("after") : QByteArray("before"));
        QCOMPARE(openDescriptors(), before);
    }

    // A spare spent on something still open leaves nothing: the read says
    // it lacked descriptors (the file is not unreadable), the write fails
    // and leaves the file as it was. Once that is closed, the next open
    // takes the spare back.
    void aSpareSpentIsToldAndTakenBackLater()
    {
        const QString path = m_folder.filePath(QStringLiteral("spent.json"));
        QVERIFY(writeFileAtomically(path, "kept"));
        int held = -1;
        {
            const NoFreeDescriptors none;
            held = holdTheSparesRoom();
            QVERIFY(held >= 0);
            QVERIFY(!spareDescriptorHeld());
            bool lacked = false;
            const WholeFile whole = readWholeFile(path, &lacked);
            QCOMPARE(int(whole.status), int(WholeFile::Status::couldNotRead));
            QVERIFY(lacked);
            QVERIFY(!whole.error.isEmpty());
            QVERIFY(!writeFileAtomically(path, "lost"));
            // A file not there is missing, whatever the limit.
            QCOMPARE(int(readWholeFile(m_folder.filePath(QStringLiteral("none.json")), &lacked).status),
                     int(WholeFile::Status::missing));
            QVERIFY(!lacked);
        }
        ::close(held);
        QCOMPARE(bytesOf(path), QByteArray("kept"));
        QCOMPARE(int(readWholeFile(path).status), int(WholeFile::Status::read));
        QVERIFY(spareDescriptorHeld());
    }

    // Threads that read at the limit at once: each read is read or told it
    // lacked descriptors, nothing leaks, and the spare is held after.
    void threadsShareTheSpare()
    {
        // The undefined-behaviour checker starts a thread's checks through a
        // pipe of its own: with no descriptor free it ends the test.
        if (builtWithAddressSanitizer())
            QSKIP("a sanitized build cannot start threads without a free descriptor");
        const QString path = m_folder.filePath(QStringLiteral("shared.json"));
        QVERIFY(writeFileAtomically(path, "shared"));
        const int before = openDescriptors();
        std::atomic<int> read{0}, lacked{0}, wrong{0};
        {
            const NoFreeDescriptors none;
            std::vector<std::thread> readers;
            for (int t = 0; t < 6; ++t)
                readers.emplace_back([&] {
                    for (int i = 0; i < 200; ++i) {
                        bool lackedNow = false;
                        const WholeFile whole = readWholeFile(path, &lackedNow);
                        if (whole.status == WholeFile::Status::read && whole.bytes == "shared")
                            ++read;
                        else if (whole.status == WholeFile::Status::couldNotRead && lackedNow)
                            ++lacked;
                        else
                            ++wrong;
                    }
                });
            for (std::thread& reader : readers)
                reader.join();
        }
        QCOMPARE(wrong.load(), 0);
        QVERIFY(read.load() > 0);
        QCOMPARE(read.load() + lacked.load(), 6 * 200);
        QCOMPARE(int(readWholeFile(path).status), int(WholeFile::Status::read));
        QVERIFY(spareDescriptorHeld());
        QCOMPARE(openDescriptors(), before);
    }

    // The picture helper's pipes take more than the spare's room: the read
    // says why, in our words, and is no verdict on the picture. Once the
    // limit is lifted, the same picture reads.
    void aPictureAtTheLimitIsToldItsCause()
    {
        if (builtWithAddressSanitizer())
            QSKIP("a sanitized build cannot start threads without a free descriptor");
        const QByteArray picture = encoded(noise(QSize(64, 48)), "PNG");
        PictureReader::Result atLimit;
        {
            const NoFreeDescriptors none;
            atLimit = IsolatedPictureReader::check(picture);
        }
        QCOMPARE(atLimit.whyNotRead, PictureReader::atFileLimitText());
        QVERIFY(atLimit.whyNotRead.contains(QStringLiteral("too many open files")));
        QVERIFY(atLimit.image.isNull());
        const PictureReader::Result lifted = IsolatedPictureReader::check(picture);
        QCOMPARE(int(lifted.verdict), int(PictureReader::Verdict::picture));
        QVERIFY(lifted.whyNotRead.isEmpty());
    }
};

CARDORA_TEST(SpareDescriptorTest)
#include "SpareDescriptorTest.moc"
