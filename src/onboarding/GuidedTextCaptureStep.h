#pragma once

#include <QPointer>
#include <QWidget>

namespace cardora {

class OnboardingState;
class OnboardingViewModel;
class SelectableNSTextView;

// The walkthrough's first part: the user selects words of a practice
// sentence and presses the hot key. Showing the page starts the walkthrough
// afresh; the hot key's handler records the capture in the tour state.
class GuidedTextCaptureStep : public QWidget {
    Q_OBJECT
public:
    GuidedTextCaptureStep(OnboardingViewModel& viewModel, const QString& sampleText, OnboardingState& state,
                          QWidget* parent = nullptr);

    void startWalkthrough();
    SelectableNSTextView* practiceText() const { return m_practiceText; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<OnboardingViewModel> m_viewModel;
    OnboardingState& m_state;
    SelectableNSTextView* m_practiceText;
    bool m_started = false;
};

} // namespace cardora
