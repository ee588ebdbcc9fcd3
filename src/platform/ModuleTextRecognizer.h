#pragma once

#include "platform/TextRecognizer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace cardora {

// Text recognition from the Tesseract module, loaded on the first image:
// Tesseract and its image libraries cost a waiting tray app nothing. A module
// that cannot be loaded makes every recognition fail with its reason.
// Everything a recognition touches (the engine, the load's failure, the
// cancel) is shared with the worker running it: this object may go while
// the module is still loading or the engine still laying out a page.
class ModuleTextRecognizer final : public TextRecognizer {
public:
    // Makes the engine, on the thread of the first recognition; throws
    // PlatformError when it cannot.
    using Loader = std::function<std::unique_ptr<TextRecognizer>()>;

    // folder: where the module is (empty: next to the executable).
    explicit ModuleTextRecognizer(QString folder = {});
    explicit ModuleTextRecognizer(Loader load);
    ~ModuleTextRecognizer() override;

    QList<RecognizedText> recognize(const QImage& image) override;
    void cancel() override;
    std::shared_ptr<TextRecognizer> forWorker() override;

    bool isLoaded() const;

    // The module's own loader.
    static Loader moduleLoader(QString folder);

private:
    class Shared;
    std::shared_ptr<Shared> m_shared;
};

} // namespace cardora
