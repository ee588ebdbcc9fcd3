#include "platform/ModuleTextRecognizer.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "platform/ModuleEntries.h"
#include "platform/PlatformModule.h"

#include <QScopeGuard>

namespace cardora {

ModuleTextRecognizer::ModuleTextRecognizer(QString folder)
    : m_folder(std::move(folder))
{
}

ModuleTextRecognizer::~ModuleTextRecognizer()
{
    // A recognition the quit left behind still runs in the engine: it is
    // left to the end of the process with it.
    if (m_inside->load() > 0)
        (void)m_recognizer.release();
}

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
            m_loaded.store(m_recognizer.get());
            if (m_cancelled.load())
                m_recognizer->cancel();
            return *m_recognizer;
        } catch (const PlatformError& error) {
            m_loadFailure = error.description();
            // Recognition runs on a worker thread.
            logLineFromAnyThread(QStringLiteral("❌ Text recognition is not available: ") + *m_loadFailure);
        }
    }
    throw PlatformError(QStringLiteral("Text recognition is not available: ") + *m_loadFailure);
}

void ModuleTextRecognizer::cancel()
{
    m_cancelled.store(true);
    if (TextRecognizer* loaded = m_loaded.load())
        loaded->cancel();
}

QList<RecognizedText> ModuleTextRecognizer::recognize(const QImage& image)
{
    if (m_cancelled.load())
        throw PlatformError(QStringLiteral("Text recognition was stopped"));
    TextRecognizer& engine = recognizer();
    // Nothing of this object is touched once the engine is at work.
    const std::shared_ptr<std::atomic<int>> inside = m_inside;
    inside->fetch_add(1);
    const auto leaving = qScopeGuard([inside] { inside->fetch_sub(1); });
    try {
        return engine.recognize(image);
    } catch (const std::exception& error) {
        // The module's errors are of its own copy of our types: pass on the
        // text as an error of ours.
        throw PlatformError(QString::fromUtf8(error.what()));
    }
}

} // namespace cardora
