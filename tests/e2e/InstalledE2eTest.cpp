// The installed cardora (scripts/check-install names it in
// CARDORA_E2E_PROGRAM): with a fresh home it launches, opens the editor on
// the hot key, and reads the labels of a dropped diagram with the
// recognition module of its own installation, not the build's.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Files of a running process's memory map (/proc/<pid>/maps).
QStringList mappedFiles(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0)
            files << QString::fromLocal8Bit(line.mid(slash));
    }
    files.removeDuplicates();
    return files;
}

} // namespace

class InstalledE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void installedCopyRunsTheMainRoad()
    {
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(sandbox, deck, false);

        QVERIFY2(session.start(), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLaunched(), waitLimitMs);
        QVERIFY2(session.showEditorFor(QStringLiteral("heart")), qPrintable(session.failure()));

        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));

        QTemporaryDir folder;
        QImage image(700, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(32);
        painter.setFont(font);
        painter.drawText(QPoint(60, 100), QStringLiteral("Aorta"));
        painter.drawText(QPoint(420, 320), QStringLiteral("Ventricle"));
        painter.end();
        const QString file = folder.filePath(QStringLiteral("diagram.png"));
        QVERIFY(image.save(file));
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));

        // At least one label read, by the module beside the installed program.
        QTRY_VERIFY2_WITH_TIMEOUT(session.cardora().hasLine(QStringLiteral("'Aorta'"))
                                      || session.cardora().hasLine(QStringLiteral("'Ventricle'")),
                                  qPrintable(session.cardora().lines().join(u'\n')), waitLimitMs);
        const QString installedModule = QFileInfo(QFileInfo(CardoraSandbox::program()).absolutePath()
                                                  + QStringLiteral("/../libexec/cardora/cardora-tesseract.so"))
                                            .canonicalFilePath();
        QVERIFY(!installedModule.isEmpty());
        const QStringList mapped = mappedFiles(session.cardora().processId());
        QVERIFY2(mapped.contains(installedModule), qPrintable(mapped.join(u'\n')));

        // Everything it wrote is in the XDG folders, which this sandbox keeps
        // outside the home folder.
        const QStringList inHome =
            QDir(sandbox.home()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(inHome.isEmpty(), qPrintable(inHome.join(u' ')));
    }
};

// Only scripts/check-install names an installed cardora. The class is left
// out otherwise rather than skipped: a skip in initTestCase makes Qt 6.4 skip
// every later class of the executable too.
static const int installedE2eRegistered [[maybe_unused]] =
    qEnvironmentVariableIsEmpty("CARDORA_E2E_PROGRAM")
        ? 0
        : ::cardora::test::registerTest("InstalledE2eTest", []() -> QObject* { return new InstalledE2eTest; });
#include "InstalledE2eTest.moc"
