#pragma once

#include "model/DeckConfiguration.h"
#include "model/SampleCard.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace cardora {

class OnboardingState;
class PreferencesManager;

// The working copy of one deck's configuration while its editor is open.
// Every control edits this copy; it leaves only through the requests below
// (save, show the picker, a deleted card), and the host decides what to keep.
// Nothing here writes to disk.
class DeckConfigDetailViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString deckName READ deckName CONSTANT)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(std::optional<QString> targetLanguage READ targetLanguage WRITE setTargetLanguage NOTIFY
                   targetLanguageChanged)
    Q_PROPERTY(std::optional<QString> preferredGender READ preferredGender WRITE setPreferredGender NOTIFY
                   preferredGenderChanged)
    Q_PROPERTY(bool useRecentCards READ useRecentCards WRITE setUseRecentCards NOTIFY useRecentCardsChanged)
    Q_PROPERTY(QList<cardora::SampleCard> sampleCards READ sampleCards WRITE setSampleCards NOTIFY sampleCardsChanged)
    Q_PROPERTY(std::optional<QList<qint64>> sampleNoteIds READ sampleNoteIds WRITE setSampleNoteIds NOTIFY
                   sampleNoteIdsChanged)
    Q_PROPERTY(std::optional<QUuid> scrollToCardId READ scrollToCardId WRITE setScrollToCardId NOTIFY
                   scrollToCardIdChanged)
    Q_PROPERTY(bool promptFocused READ promptFocused WRITE setPromptFocused NOTIFY promptFocusedChanged)
    // Derived, each notified when its source changes.
    Q_PROPERTY(bool canAddSampleCard READ canAddSampleCard NOTIFY canAddSampleCardChanged)
    Q_PROPERTY(bool showsGenderSection READ showsGenderSection NOTIFY showsGenderSectionChanged)
    Q_PROPERTY(QString languageMenuTitle READ languageMenuTitle NOTIFY languageMenuTitleChanged)
    Q_PROPERTY(QString preferredGenderChoice READ preferredGenderChoice NOTIFY preferredGenderChoiceChanged)

public:
    static constexpr int maxSampleCards = 10;
    static constexpr int scrollResetMs = 300;
    static inline const QString noLanguageTitle = QStringLiteral("None (not a language deck)");

    // What the host gives the editor; any may be empty.
    struct Callbacks {
        std::function<void(const DeckConfiguration&)> onSave;
        std::function<void()> onCancel;
        std::function<void()> onClose; // closes the whole settings window
        std::function<void(const DeckConfiguration&)> onShowCardPicker;
        std::function<void(const DeckConfiguration&)> onConfigurationChange;
    };

    // One entry of the language menu: its title and the code it chooses
    // (none for "not a language deck").
    using LanguageMenuItem = std::pair<QString, std::optional<QString>>;

    // The tour flags go to onboarding; preferences is read for the deck-id cache.
    DeckConfigDetailViewModel(const QString& deckName, const DeckConfiguration& configuration,
                              OnboardingState& onboarding, PreferencesManager& preferences,
                              QObject* parent = nullptr);

    // Connects the requests to the host's callbacks.
    void connectCallbacks(const Callbacks& callbacks);

    QString deckName() const { return m_deckName; }
    QString prompt() const { return m_configuration.prompt; }
    std::optional<QString> targetLanguage() const { return m_configuration.targetLanguage; }
    std::optional<QString> preferredGender() const { return m_configuration.preferredGender; }
    bool useRecentCards() const { return m_configuration.useRecentCards; }
    QList<SampleCard> sampleCards() const { return m_configuration.sampleCards; }
    std::optional<QList<qint64>> sampleNoteIds() const { return m_configuration.sampleNoteIds; }
    std::optional<QUuid> scrollToCardId() const { return m_scrollToCardId; }
    bool promptFocused() const { return m_promptFocused; }

    void setPrompt(const QString& value);
    void setTargetLanguage(const std::optional<QString>& value);
    void setPreferredGender(const std::optional<QString>& value);
    void setUseRecentCards(bool value);
    void setSampleCards(const QList<SampleCard>& value);
    void setSampleNoteIds(const std::optional<QList<qint64>>& value);
    void setScrollToCardId(const std::optional<QUuid>& value);
    void setPromptFocused(bool value);

    bool canAddSampleCard() const { return m_configuration.sampleCards.size() < maxSampleCards; }
    bool showsGenderSection() const;
    QString languageMenuTitle() const;
    // The gender segment shown: "m" while none is stored.
    QString preferredGenderChoice() const { return m_configuration.preferredGender.value_or(QStringLiteral("m")); }

    // The whole working copy.
    DeckConfiguration configuration() const { return m_configuration; }
    // Replaces the working copy (the host refreshes an open editor with it).
    void replaceConfiguration(const DeckConfiguration& configuration);

    // The card with this id, looked up afresh on every call, so a row never
    // reaches another row's card.
    std::optional<SampleCard> card(const QUuid& id) const;
    // Write through to the card with this id; nothing when it has gone.
    void setCardQuestion(const QUuid& id, const QString& question);
    void setCardAnswer(const QUuid& id, const QString& answer);

    void addSampleCard();
    // The card as its row knew it; its note id leaves sampleNoteIds too.
    void deleteSampleCard(const SampleCard& card);

    // The text that names a language code: "Spanish (Español)", or the code
    // in upper case when the table lacks it.
    static QString languageLabel(const QString& code);
    // "None (not a language deck)" and then every language of the table.
    static QList<LanguageMenuItem> languageMenu();

    // The configuration after a pick: the cards typed by hand, in their
    // order, then the picked cards. A picked id that came without a card (its
    // note was not loaded) keeps the card the configuration already had for it.
    static DeckConfiguration withPickedExamples(const DeckConfiguration& configuration, const QList<qint64>& noteIds,
                                                const QList<SampleCard>& cards);
    // Cards typed by hand (no note id).
    static int manualSampleCardCount(const DeckConfiguration& configuration);

public slots:
    // "Save Configuration": the working copy, its deck id filled in from the
    // deck-id cache when it had none.
    void save();
    // The close button.
    void cancel();
    // Ctrl+",": cancel, then ask for the window to close.
    void cancelAndClose();
    // "Pick Example Cards".
    void showCardPicker();

signals:
    void promptChanged();
    void targetLanguageChanged();
    void preferredGenderChanged();
    void useRecentCardsChanged();
    void sampleCardsChanged();
    void sampleNoteIdsChanged();
    void scrollToCardIdChanged();
    void promptFocusedChanged();
    void canAddSampleCardChanged();
    void showsGenderSectionChanged();
    void languageMenuTitleChanged();
    void preferredGenderChoiceChanged();

    void saveRequested(const cardora::DeckConfiguration& configuration);
    void cancelRequested();
    void closeRequested();
    void cardPickerRequested(const cardora::DeckConfiguration& configuration);
    void configurationChanged(const cardora::DeckConfiguration& configuration);

private:
    void markPromptAdded(const QString& prompt);
    // Sets the cards and notifies the derived fields that follow them.
    void assignCards(const QList<SampleCard>& cards);
    void assignLanguage(const std::optional<QString>& value);

    QString m_deckName;
    DeckConfiguration m_configuration;
    OnboardingState& m_onboarding;
    PreferencesManager& m_preferences;
    std::optional<QUuid> m_scrollToCardId;
    bool m_promptFocused = false;
    std::function<void()> m_onClose;
};

} // namespace cardora
