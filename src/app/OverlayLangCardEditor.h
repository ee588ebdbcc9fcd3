#pragma once

#include "language_cards/LangCardEditor.h"

#include <functional>

namespace cardora {

class OverlayViewModel;
class OverlayWindow;

// The card editor as the vocabulary workflow sees it: the overlay's card
// shown now, written only while there is one.
class OverlayLangCardEditor final : public LangCardEditor {
public:
    // The window is made after the workflow that writes through this.
    explicit OverlayLangCardEditor(std::function<OverlayWindow*()> window) : m_window(std::move(window)) {}

    bool hasCard() const override;
    QPointer<const QObject> cardIdentity() const override;
    QString cardType() const override;
    void setCharacterLimitWarning(const std::optional<QString>& warning) override;
    void setIsGenerating(bool generating) override;
    void setAiError(const std::optional<QString>& error) override;
    void setTranslation(const std::optional<QString>& translation) override;
    void setIsPendingImagePicker(bool pending) override;
    void setAiGeneratedCardType(const std::optional<QString>& cardType) override;
    void updateContent(const QString& front, const QString& back) override;
    void markAIGenerated(bool generated) override;
    QRectF frame() const override;

private:
    OverlayViewModel* card() const;

    std::function<OverlayWindow*()> m_window;
};

} // namespace cardora
