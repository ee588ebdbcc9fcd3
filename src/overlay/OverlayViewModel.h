/*
 * Holds the editable state of one card as Qt properties, each made of a private field, a getter, a
 * setter and a change signal. Writers such as the grammar actions and the occlusion run go through
 * the setters, and observers follow the signals. The constructor settles the types, the text and
 * the cursor flags; the remaining fields start empty or false and are filled as work on the card
 * proceeds. Long-running work should hold the card by QPointer, since it can be destroyed while a
 * result is pending.
 */
#pragma once

#include "base/NotifyingSetter.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace cardora {

// A forward declaration is enough, because the constructor takes the preferences only by
// reference; the source file includes the full type.
class PreferencesManager;

// The card being edited in one showing of the overlay. The panel makes a new
// one for every showing; the editor, the shell and the language workflows
// read and write its fields. Every assignment notifies, also when the value
// stays the same, so observers see each write.
class OverlayViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString frontText READ frontText WRITE setFrontText NOTIFY frontTextChanged)
    Q_PROPERTY(QString backText READ backText WRITE setBackText NOTIFY backTextChanged)
    Q_PROPERTY(bool isGenerating READ isGenerating WRITE setIsGenerating NOTIFY isGeneratingChanged)
    Q_PROPERTY(std::optional<QString> aiError READ aiError WRITE setAiError NOTIFY aiErrorChanged)
    Q_PROPERTY(std::optional<QString> characterLimitWarning READ characterLimitWarning WRITE setCharacterLimitWarning NOTIFY characterLimitWarningChanged)
    Q_PROPERTY(QString cardType READ cardType WRITE setCardType NOTIFY cardTypeChanged)
    Q_PROPERTY(bool hasAIGenerated READ hasAIGenerated WRITE setHasAIGenerated NOTIFY hasAIGeneratedChanged)
    Q_PROPERTY(bool shouldResetFrontCursor READ shouldResetFrontCursor WRITE setShouldResetFrontCursor NOTIFY shouldResetFrontCursorChanged)
    Q_PROPERTY(bool shouldResetBackCursor READ shouldResetBackCursor WRITE setShouldResetBackCursor NOTIFY shouldResetBackCursorChanged)
    Q_PROPERTY(std::optional<QString> translation READ translation WRITE setTranslation NOTIFY translationChanged)
    Q_PROPERTY(bool isPendingImagePicker READ isPendingImagePicker WRITE setIsPendingImagePicker NOTIFY isPendingImagePickerChanged)
    Q_PROPERTY(std::optional<QByteArray> selectedImageData READ selectedImageData WRITE setSelectedImageData NOTIFY selectedImageDataChanged)
    Q_PROPERTY(std::optional<QUrl> selectedImageURL READ selectedImageURL WRITE setSelectedImageURL NOTIFY selectedImageURLChanged)
    Q_PROPERTY(QString grammarType READ grammarType WRITE setGrammarType NOTIFY grammarTypeChanged)
    Q_PROPERTY(QString grammarTargetPhrase READ grammarTargetPhrase WRITE setGrammarTargetPhrase NOTIFY grammarTargetPhraseChanged)
    Q_PROPERTY(std::optional<QString> grammarAudioFilename READ grammarAudioFilename WRITE setGrammarAudioFilename NOTIFY grammarAudioFilenameChanged)

public:
    // Takes the remembered card and grammar types from the preferences and
    // places the captured text by the card type.
    OverlayViewModel(const QString& text, const PreferencesManager& preferences, QObject* parent = nullptr);

    // For a grammar card this is the question, which can end in a loading marker while the base
    // form is being fetched.
    QString frontText() const { return m_frontText; }
    void setFrontText(const QString& value)
    {
        // The setters all take this route: field, new value and matching signal go to one helper.
        // Writing a field directly would change it without telling observers.
        assignAndNotify(this, m_frontText, value, &OverlayViewModel::frontTextChanged);
    }
    // For a grammar card this is the full sentence, possibly followed by a marker for audio in
    // progress or by the sound line. Code that needs the sentence alone passes it through
    // GrammarExercise::sentenceOf.
    QString backText() const { return m_backText; }
    void setBackText(const QString& value)
    {
        assignAndNotify(this, m_backText, value, &OverlayViewModel::backTextChanged);
    }
    // An occlusion run sets this together with aiError, this one first, so an observer of this
    // signal can still read the previous error.
    bool isGenerating() const { return m_isGenerating; }
    void setIsGenerating(bool value)
    {
        assignAndNotify(this, m_isGenerating, value, &OverlayViewModel::isGeneratingChanged);
    }
    // Unset means no error, which differs from an empty message. An occlusion run passes on the
    // value it is given, so an unset one clears an earlier error.
    std::optional<QString> aiError() const { return m_aiError; }
    void setAiError(const std::optional<QString>& value)
    {
        assignAndNotify(this, m_aiError, value, &OverlayViewModel::aiErrorChanged);
    }
    std::optional<QString> characterLimitWarning() const { return m_characterLimitWarning; }
    void setCharacterLimitWarning(const std::optional<QString>& value)
    {
        assignAndNotify(this, m_characterLimitWarning, value, &OverlayViewModel::characterLimitWarningChanged);
    }
    // Compared with exact case: the constructor recognises "Grammar" but not "grammar". The
    // grammar type, by contrast, is lowered before it is compared.
    QString cardType() const { return m_cardType; }
    void setCardType(const QString& value)
    {
        assignAndNotify(this, m_cardType, value, &OverlayViewModel::cardTypeChanged);
    }
    bool hasAIGenerated() const { return m_hasAIGenerated; }
    void setHasAIGenerated(bool value)
    {
        assignAndNotify(this, m_hasAIGenerated, value, &OverlayViewModel::hasAIGeneratedChanged);
    }
    // The constructor turns on exactly one of the two cursor flags, the one for the side that
    // received the text. Afterwards the setters are independent, so setting one does not clear the
    // other.
    bool shouldResetFrontCursor() const { return m_shouldResetFrontCursor; }
    void setShouldResetFrontCursor(bool value)
    {
        assignAndNotify(this, m_shouldResetFrontCursor, value, &OverlayViewModel::shouldResetFrontCursorChanged);
    }
    bool shouldResetBackCursor() const { return m_shouldResetBackCursor; }
    void setShouldResetBackCursor(bool value)
    {
        assignAndNotify(this, m_shouldResetBackCursor, value, &OverlayViewModel::shouldResetBackCursorChanged);
    }
    std::optional<QString> translation() const { return m_translation; }
    void setTranslation(const std::optional<QString>& value)
    {
        assignAndNotify(this, m_translation, value, &OverlayViewModel::translationChanged);
    }
    bool isPendingImagePicker() const { return m_isPendingImagePicker; }
    void setIsPendingImagePicker(bool value)
    {
        assignAndNotify(this, m_isPendingImagePicker, value, &OverlayViewModel::isPendingImagePickerChanged);
    }
    // Returned by value, but QByteArray shares its data implicitly, so reading it does not copy
    // the image bytes.
    std::optional<QByteArray> selectedImageData() const { return m_selectedImageData; }
    void setSelectedImageData(const std::optional<QByteArray>& value)
    {
        assignAndNotify(this, m_selectedImageData, value, &OverlayViewModel::selectedImageDataChanged);
    }
    // Independent of selectedImageData: neither setter updates or clears the other field.
    std::optional<QUrl> selectedImageURL() const { return m_selectedImageURL; }
    void setSelectedImageURL(const std::optional<QUrl>& value)
    {
        assignAndNotify(this, m_selectedImageURL, value, &OverlayViewModel::selectedImageURLChanged);
    }
    // Starts from the remembered preference. handleGrammarTypeChange saves the preference but does
    // not write this field, and builds its question from the type it is passed.
    QString grammarType() const { return m_grammarType; }
    void setGrammarType(const QString& value)
    {
        assignAndNotify(this, m_grammarType, value, &OverlayViewModel::grammarTypeChanged);
    }
    // Empty until a phrase is selected and Tab is pressed on a grammar card. While empty, it keeps
    // the image search from opening and a type change from rebuilding the question.
    QString grammarTargetPhrase() const { return m_grammarTargetPhrase; }
    void setGrammarTargetPhrase(const QString& value)
    {
        assignAndNotify(this, m_grammarTargetPhrase, value, &OverlayViewModel::grammarTargetPhraseChanged);
    }
    // Set once the spoken sentence is in the media folder, just after the back text has received
    // its sound line. An observer of this signal therefore finds the matching line already in
    // place.
    std::optional<QString> grammarAudioFilename() const { return m_grammarAudioFilename; }
    void setGrammarAudioFilename(const std::optional<QString>& value)
    {
        assignAndNotify(this, m_grammarAudioFilename, value, &OverlayViewModel::grammarAudioFilenameChanged);
    }

    // The captured text, unchanged by edits and drafts: the source of every redraft.
    QString originalHighlightedText;
    // The card type the draft in the fields was made for.
    std::optional<QString> aiGeneratedCardType;

signals:
    // The signals carry no value; a receiver reads the new one through the getter.
    void frontTextChanged();
    void backTextChanged();
    void isGeneratingChanged();
    void aiErrorChanged();
    void characterLimitWarningChanged();
    void cardTypeChanged();
    void hasAIGeneratedChanged();
    void shouldResetFrontCursorChanged();
    void shouldResetBackCursorChanged();
    void translationChanged();
    void isPendingImagePickerChanged();
    void selectedImageDataChanged();
    void selectedImageURLChanged();
    void grammarTypeChanged();
    void grammarTargetPhraseChanged();
    void grammarAudioFilenameChanged();

private:
    // The constructor writes the text and type fields directly, which loses no notification
    // because nothing can be connected to the object yet.
    QString m_frontText;
    QString m_backText;
    bool m_isGenerating = false;
    std::optional<QString> m_aiError;
    std::optional<QString> m_characterLimitWarning;
    // Has no default here: the constructor must fill it before it decides where the text goes.
    QString m_cardType;
    bool m_hasAIGenerated = false;
    // Both flags are false only until the constructor body has run.
    bool m_shouldResetFrontCursor = false;
    bool m_shouldResetBackCursor = false;
    std::optional<QString> m_translation;
    bool m_isPendingImagePicker = false;
    std::optional<QByteArray> m_selectedImageData;
    std::optional<QUrl> m_selectedImageURL;
    QString m_grammarType;
    // Not filled from the captured text, so a new card has no exercise to rebuild until a phrase
    // is chosen.
    QString m_grammarTargetPhrase;
    std::optional<QString> m_grammarAudioFilename;
};

} // namespace cardora
