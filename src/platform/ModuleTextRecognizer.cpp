#include "platform/ModuleTextRecognizer.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "platform/ModuleEntries.h"
#include "platform/PlatformModule.h"

#include <QCoreApplication>
#include <QThread>

namespace cardora {

namespace {
// Recognition runs on a worker thread; the log and its observers belong to
// the GUI thread.
void logOnGuiThread(const QString& line)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        logLine(line);
    else
        QMetaObject::invokeMethod(app, [line] { logLine(line); }, Qt::QueuedConnection);
}
} // namespace

ModuleTextRecognizer::ModuleTextRecognizer(QString folder)
    : m_folder(std::move(folder))
{
}

ModuleTextRecognizer::~ModuleTextRecognizer() = default;

TextRecognizer& ModuleTextRecognizer::recognizer()
{
    if (m_recognizer)
        return *m_recognizer;
    // A module that failed once is not looked for again on every image.
    if (!m_loadFailure) {
        try {
            const auto make = reinterpret_cast<moduleEntries::MakeTextRecognizer>(PlatformModule::entry(
                QString::fromLatin1(moduleEntries::tesseractModule), moduleEntries::makeTextRecognizer, m_folder));
            m_recognizer.reset(make());
            return *m_recognizer;
        } catch (const PlatformError& error) {
            m_loadFailure = error.description();
            logOnGuiThread(QStringLiteral("❌ Text recognition is not available: ") + *m_loadFailure);
        }
    }
    throw PlatformError(QStringLiteral("Text recognition is not available: ") + *m_loadFailure);
}

QList<RecognizedText> ModuleTextRecognizer::recognize(const QImage& image)
{
    TextRecognizer& engine = recognizer();
    try {
        return engine.recognize(image);
    } catch (const std::exception& error) {
        // The module's errors are of its own copy of our types: pass on the
        // text as an error of ours.
        throw PlatformError(QString::fromUtf8(error.what()));
    }
}

} // namespace cardora
