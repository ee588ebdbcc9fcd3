#include "platform/ModuleTextRecognizer.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "platform/ModuleEntries.h"
#include "platform/PlatformModule.h"

namespace cardora {

// The part a worker holds: it lives as long as the last recognition that
// uses it, so a load or a page outlasting the quit writes into nothing freed.
class ModuleTextRecognizer::Shared final : public TextRecognizer {
public:
    explicit Shared(Loader load) : m_load(std::move(load)) {}

    QList<RecognizedText> recognize(const QImage& image) override
    {
        if (m_cancelled.load())
            throw PlatformError(QStringLiteral("Text recognition was stopped"));
        TextRecognizer& engine = loaded();
        try {
            return engine.recognize(image);
        } catch (const std::exception& error) {
            // The module's errors are of its own copy of our types: pass on
            // the text as an error of ours.
            throw PlatformError(QString::fromUtf8(error.what()));
        }
    }

    void cancel() override
    {
        m_cancelled.store(true);
        if (TextRecognizer* engine = m_loaded.load())
            engine->cancel();
    }

    bool isLoaded() const { return m_loaded.load() != nullptr; }

private:
    // Only the recognizing thread loads and reads these; a cancel from
    // another thread reaches the engine through m_loaded.
    TextRecognizer& loaded()
    {
        if (m_engine)
            return *m_engine;
        // A module that failed once is not looked for again on every image.
        if (!m_loadFailure) {
            try {
                m_engine = m_load();
                m_loaded.store(m_engine.get());
                // A cancel that came while the module loaded.
                if (m_cancelled.load())
                    m_engine->cancel();
                return *m_engine;
            } catch (const PlatformError& error) {
                m_loadFailure = error.description();
                // Recognition runs on a worker thread.
                logLineFromAnyThread(QStringLiteral("❌ Text recognition is not available: ") + *m_loadFailure);
            }
        }
        throw PlatformError(QStringLiteral("Text recognition is not available: ") + *m_loadFailure);
    }

    Loader m_load;
    std::unique_ptr<TextRecognizer> m_engine;
    std::atomic<TextRecognizer*> m_loaded{nullptr};
    std::atomic<bool> m_cancelled{false};
    std::optional<QString> m_loadFailure;
};

ModuleTextRecognizer::Loader ModuleTextRecognizer::moduleLoader(QString folder)
{
    return [folder = std::move(folder)] {
        const auto make = reinterpret_cast<moduleEntries::MakeTextRecognizer>(PlatformModule::entry(
            QString::fromLatin1(moduleEntries::tesseractModule), moduleEntries::makeTextRecognizer, folder));
        return std::unique_ptr<TextRecognizer>(make());
    };
}

ModuleTextRecognizer::ModuleTextRecognizer(QString folder)
    : ModuleTextRecognizer(moduleLoader(std::move(folder)))
{
}

ModuleTextRecognizer::ModuleTextRecognizer(Loader load)
    : m_shared(std::make_shared<Shared>(std::move(load)))
{
}

// A recognition still under way keeps what it uses.
ModuleTextRecognizer::~ModuleTextRecognizer() = default;

QList<RecognizedText> ModuleTextRecognizer::recognize(const QImage& image)
{
    return m_shared->recognize(image);
}

void ModuleTextRecognizer::cancel()
{
    m_shared->cancel();
}

std::shared_ptr<TextRecognizer> ModuleTextRecognizer::forWorker()
{
    return m_shared;
}

bool ModuleTextRecognizer::isLoaded() const
{
    return m_shared->isLoaded();
}

} // namespace cardora
