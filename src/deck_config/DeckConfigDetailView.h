#pragma once

#include "deck_config/DeckConfigDetailViewModel.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QWidget>

class QAbstractButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace cardora {

class ChromelessButton;
class ConfigToggle;
class OnboardingState;
class OutlinedTextEditor;
class PreferencesManager;
class SampleCardRow;

// The panel in which the user edits one deck's configuration: prompt, target
// language and voice, the recent-cards switch and up to ten sample cards. It
// edits a working copy (its view model) and hands it to the host only
// through the callbacks: save, cancel, Ctrl+"," (cancel, then close the
// window), the picker request and a deleted card. It reports where its
// sections are to the guided tour, in its own coordinates and in those of
// coordinateSpace (the settings window's content).
class DeckConfigDetailView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize panelSize{600, 500};

    DeckConfigDetailView(const QString& deckName, const DeckConfiguration& configuration,
                         const DeckConfigDetailViewModel::Callbacks& callbacks, OnboardingState& onboarding,
                         PreferencesManager& preferences, QWidget* coordinateSpace = nullptr,
                         QWidget* parent = nullptr);
    ~DeckConfigDetailView() override;

    DeckConfigDetailViewModel& viewModel() const { return *m_model; }

    // The host's refresh of an open editor after a pick from the picker.
    void replaceConfiguration(const DeckConfiguration& configuration);
    void applyPickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards);

    QSize sizeHint() const override { return panelSize; }

    // For tests and the tour.
    OutlinedTextEditor* promptEditor() const { return m_prompt; }
    QToolButton* languageButton() const { return m_languageButton; }
    QWidget* genderSection() const { return m_genderSection; }
    ConfigToggle* autoIncludeToggle() const { return m_toggle; }
    ChromelessButton* addCardButton() const { return m_addCard; }
    ChromelessButton* pickCardsButton() const { return m_pickCards; }
    ChromelessButton* saveButton() const { return m_save; }
    ChromelessButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<SampleCardRow*> rows() const;
    // The tour targets as last published.
    QMap<QString, QRectF> publishedFrames() const { return m_publishedFrames; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildPromptSection();
    QWidget* buildLanguageSection();
    QWidget* buildGenderSection();
    QWidget* buildAutoIncludeSection();
    QWidget* buildSampleCardsSection();
    void syncRows();
    void scrollToCard(const QUuid& id);
    void schedulePublish();
    // Scrolls the current tour step's section into view.
    void showTourSection();
    static constexpr int tourSectionMargin = 16;
    void publishTourFrames();
    QRectF frameIn(QWidget* widget, QWidget* space) const;

    DeckConfigDetailViewModel* m_model;
    OnboardingState& m_onboarding;
    QPointer<QWidget> m_coordinateSpace;
    ChromelessButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_promptSection = nullptr;
    OutlinedTextEditor* m_prompt = nullptr;
    QWidget* m_languageSection = nullptr;
    QToolButton* m_languageButton = nullptr;
    QWidget* m_genderSection = nullptr;
    QAbstractButton* m_male = nullptr;
    QAbstractButton* m_female = nullptr;
    QWidget* m_autoIncludeSection = nullptr;
    ConfigToggle* m_toggle = nullptr;
    QWidget* m_sampleSection = nullptr;
    ChromelessButton* m_addCard = nullptr;
    ChromelessButton* m_pickCards = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    QList<QPointer<SampleCardRow>> m_rows;
    ChromelessButton* m_save = nullptr;
    bool m_publishPending = false;
    QMap<QString, QRectF> m_publishedFrames;
    std::optional<double> m_publishedOffset;
};

} // namespace cardora
