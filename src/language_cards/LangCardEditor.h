#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <optional>

namespace cardora {

// What the vocabulary workflow needs of the card editor. The editor lives
// in a higher layer; the shell adapts it to this.
class LangCardEditor {
public:
    virtual ~LangCardEditor();

    // Whether a card is being edited (the editor has a view model).
    virtual bool hasCard() const = 0;
    // The card being edited now, guarded: a card that is gone compares
    // equal to no card, even when a new one takes its address.
    virtual QPointer<const QObject> cardIdentity() const = 0;
    virtual QString cardType() const = 0;

    // Fields of the card being edited; each is written only while hasCard().
    virtual void setCharacterLimitWarning(const std::optional<QString>& warning) = 0;
    virtual void setIsGenerating(bool generating) = 0;
    virtual void setAiError(const std::optional<QString>& error) = 0;
    virtual void setTranslation(const std::optional<QString>& translation) = 0;
    virtual void setIsPendingImagePicker(bool pending) = 0;
    virtual void setAiGeneratedCardType(const std::optional<QString>& cardType) = 0;

    // The editor window: its texts, its AI mark and its frame.
    virtual void updateContent(const QString& front, const QString& back) = 0;
    virtual void markAIGenerated(bool generated) = 0;
    virtual QRectF frame() const = 0;
};

} // namespace cardora
