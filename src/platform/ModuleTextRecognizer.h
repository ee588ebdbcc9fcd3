#pragma once

#include "platform/TextRecognizer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace cardora {

// Text recognition from the Tesseract module, loaded on the first image:
// Tesseract and its image libraries cost a waiting tray app nothing. A module
// that cannot be loaded makes every recognition fail with its reason.
class ModuleTextRecognizer final : public TextRecognizer {
public:
    // folder: where the module is (empty: next to the executable).
    explicit ModuleTextRecognizer(QString folder = {});
    ~ModuleTextRecognizer() override;

    QList<RecognizedText> recognize(const QImage& image) override;
    void cancel() override;

    bool isLoaded() const { return m_recognizer != nullptr; }

private:
    TextRecognizer& recognizer();

    QString m_folder;
    std::unique_ptr<TextRecognizer> m_recognizer;
    // The engine once loaded, for a cancel from another thread.
    std::atomic<TextRecognizer*> m_loaded{nullptr};
    std::atomic<bool> m_cancelled{false};
    // Recognitions under way; shared with them, as a quit may leave one
    // running in the engine after this object is gone.
    std::shared_ptr<std::atomic<int>> m_inside = std::make_shared<std::atomic<int>>(0);
    std::optional<QString> m_loadFailure;
};

} // namespace cardora
