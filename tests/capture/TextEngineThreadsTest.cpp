// The text engine reads a page on the recognition thread cardora made at
// its start, and makes no thread of its own: none its OpenMP library would
// make at the first page, whatever OpenMP settings the user's environment
// carries. A thread made later may be refused, and OpenMP then ends the
// whole process.
#include "AsyncWait.h"
#include "FakeTextRecognizer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/CardoraSystemApp.h"
#include "base/KeptThreads.h"
#include "capture/VisionOCRService.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/modules/OcrTesseractRecognizer.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <tesseract/baseapi.h>

#include <cstdio>
#include <memory>
#include <thread>

using namespace cardora;
using namespace cardora::test;

namespace {
const QStringList labels{QStringLiteral("Mitochondria"), QStringLiteral("Nucleus"), QStringLiteral("Ribosome"),
                         QStringLiteral("Membrane")};

QByteArray diagram()
{
    QImage image(900, 600, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(30);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (int i = 0; i < labels.size(); ++i)
            painter.drawText(QPoint(40 + (i % 2) * 450, 100 + i * 120), labels.at(i));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Starts as cardora does, reads a page with the engine from its module (or
// with one made on this thread, as the benchmarks do: "linked"), and prints
// the process's threads before and after ("threads <before> <after>") and
// the labels read. With "bare", the control: the engine's library as it
// comes reads the page on a thread of its own, which counts the threads
// before and after.
int readAPage(const QStringList& args)
{
    keepThreads(*QThreadPool::globalInstance(), CardoraSystemApp::drawingThreads);
    keepThreads(workerThreads(), CardoraSystemApp::workerThreadCount);
    if (!VisionOCRService::makeThreadAtStart())
        return 3;
    const QByteArray page = diagram();
    if (args.contains(QStringLiteral("bare"))) {
        int before = 0, after = 0;
        QString read;
        std::thread reader([&] {
            before = threadCount();
            const QImage gray = QImage::fromData(page).convertToFormat(QImage::Format_Grayscale8);
            tesseract::TessBaseAPI api;
            if (api.Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
                return;
            api.SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
            api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
            const std::unique_ptr<char[]> text(api.GetUTF8Text());
            after = threadCount();
            read = QString::fromUtf8(text.get()).simplified().replace(u' ', u',');
            api.End();
        });
        reader.join();
        std::printf("threads %d %d\nread %s\n", before, after, qPrintable(read));
        return 0;
    }
    try {
        // A picture read first: what a read of its own makes (the picture
        // helper's) is no part of the engine.
        FakeTextRecognizer nothing;
        {
            VisionOCRService warm(nothing);
            await(warm.detectTextRegions(page));
        }
        const int before = threadCount();
        std::unique_ptr<TextRecognizer> recognizer;
        if (args.contains(QStringLiteral("linked")))
            recognizer = std::make_unique<OcrTesseractRecognizer>();
        else
            recognizer = std::make_unique<ModuleTextRecognizer>(QStringLiteral(CARDORA_MODULE_DIR));
        VisionOCRService service(*recognizer);
        const TextDetectionResult result = await(service.detectTextRegions(page));
        const int after = threadCount();
        QStringList read;
        for (const TextRegion& region : result.regions)
            read << region.text;
        std::printf("threads %d %d\nread %s\n", before, after, qPrintable(read.join(u',')));
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 4;
    }
}
} // namespace

class TextEngineThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void theEngineMakesNoThread_data()
    {
        QTest::addColumn<QStringList>("settings"); // NAME=value
        QTest::addColumn<QString>("engine");
        const QString module = QStringLiteral("module");
        QTest::newRow("no OpenMP settings") << QStringList{} << module;
        QTest::newRow("OMP_THREAD_LIMIT=4") << QStringList{"OMP_THREAD_LIMIT=4"} << module;
        QTest::newRow("OMP_NUM_THREADS=8") << QStringList{"OMP_NUM_THREADS=8"} << module;
        QTest::newRow("both, nested") << QStringList{"OMP_THREAD_LIMIT=4", "OMP_NUM_THREADS=8,8",
                                                     "OMP_MAX_ACTIVE_LEVELS=2"}
                                      << module;
        // Made on one thread and used on another, as the tests and
        // benchmarks that link the engine do.
        QTest::newRow("engine made on the GUI thread") << QStringList{"OMP_NUM_THREADS=8"} << QStringLiteral("linked");
        // The control: the count sees the team of the library as it comes.
        QTest::newRow("the bare engine makes its team") << QStringList{} << QStringLiteral("bare");
    }
    void theEngineMakesNoThread()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, engine);
        // OpenMP reads its settings once, as it is loaded with the process:
        // each environment gets a process of its own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys())
            if (name.startsWith(QStringLiteral("OMP_")) || name.startsWith(QStringLiteral("GOMP_")))
                environment.remove(name);
        for (const QString& setting : settings)
            environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        const QStringList arguments{QStringLiteral("--child"), QStringLiteral("read_a_page"), engine};
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, 2 * waitLimitMs);
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output + QString::fromUtf8(child.readAllStandardError())));
        QList<int> counts;
        QStringList read;
        for (const QString& line : output.split(u'\n')) {
            if (line.startsWith(QStringLiteral("threads ")))
                counts = {line.section(u' ', 1, 1).toInt(), line.section(u' ', 2, 2).toInt()};
            else if (line.startsWith(QStringLiteral("read ")))
                read = line.mid(5).split(u',');
        }
        QCOMPARE(counts.size(), 2);
        for (const QString& label : labels)
            QVERIFY2(read.contains(label), qPrintable(read.join(u',')));
        if (engine == u"bare")
            QVERIFY2(counts.at(1) > counts.at(0), qPrintable(output));
        else
            QCOMPARE(counts.at(1), counts.at(0));
    }
};

CARDORA_TEST(TextEngineThreadsTest)
CARDORA_TEST_CHILD(read_a_page, readAPage)
#include "TextEngineThreadsTest.moc"
