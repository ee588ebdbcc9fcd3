/*
 * Assembles the settings window and keeps its pages, panels and overlays in step with the view
 * model. User actions go into the model through callbacks, and the model's change signals come
 * back to the show methods, which build or discard widgets to match. Panels and overlays are
 * siblings laid over the page without a layout, so they are sized by hand and restack puts them in
 * order after one is added. Callbacks handed to embedded views hold guarded pointers, since they
 * may run after the view or model is gone.
 */
#include "settings/SettingsView.h"

#include "deck_config/DeckConfigDetailView.h"
#include "deck_config/PickExampleCardsModal.h"

#include "account/PasswordResetSheet.h"
#include "anki/QuizletImportView.h"
#include "base/DetachedTask.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/ViewBinding.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "settings/AboutPage.h"
#include "settings/AccountPage.h"
#include "settings/AnkiConnectPage.h"
#include "settings/AutoIncludeTourOverlay.h"
#include "settings/CardTypesPage.h"
#include "settings/DeckListPage.h"
#include "settings/FeedbackPage.h"
#include "settings/FullWindowTourOverlay.h"
#include "settings/LanguageSelectionTourOverlay.h"
#include "settings/MainFeaturesPage.h"
#include "settings/SampleCardsTourOverlay.h"
#include "settings/SaveConfigTourOverlay.h"
#include "settings/SavedMessageToast.h"
#include "settings/SettingsCopy.h"
#include "settings/SettingsHintsOverlay.h"
#include "settings/SettingsModalLayer.h"
#include "settings/SettingsNoticeBar.h"
#include "settings/SettingsSidebar.h"
#include "settings/SettingsViewModel.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QWindow>

namespace cardora {

namespace {

// The editor's and the picker's panels come in over 0.2 s.
constexpr int layerFadeMs = 200;

// Takes a layer away at once; it is deleted later, since the click that
// closed it may still be under way inside it.
template <typename Layer>
void discard(QPointer<Layer>& layer)
{
    if (!layer)
        return;
    layer->hide();
    layer->deleteLater();
    // Clearing the pointer now makes the layer count as gone although its deletion is still
    // pending; showCardPicker, for one, decides by whether its pointer is null.
    layer = nullptr;
}

void fillBackground(QWidget* widget, const QColor& colour)
{
    // A plain child widget paints no background of its own, so the palette colour would not show
    // without this flag.
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
}

} // namespace

// Supplies no embedded views, so it suits a model that asks for no onboarding page, deck editor or
// card picker: building any of those needs its factory.
SettingsView::SettingsView(SettingsViewModel& model, QWidget* parent)
    : SettingsView(model, SettingsEmbeddedViews{}, {}, parent)
{
}

SettingsView::SettingsView(SettingsViewModel& model, SettingsEmbeddedViews views, std::function<void()> onClose,
                           QWidget* parent)
    : QWidget(parent), m_model(&model), m_views(std::move(views)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("settingsView"));

    // Standard layout: the sidebar, a divider and the page, with the close
    // button in the top trailing corner.
    m_standard = new QWidget(this);
    m_standard->setObjectName(QStringLiteral("settingsMainPanel"));
    fillBackground(m_standard, Theme::windowBackground());
    auto* row = layout::row(m_standard, 0);
    m_sidebar = new SettingsSidebar(model);
    row->addWidget(m_sidebar);
    auto* divider = new QWidget;
    divider->setFixedWidth(1);
    fillBackground(divider, Theme::separator());
    row->addWidget(divider);
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    fillBackground(m_detail, Theme::controlBackground());
    // The column starts empty but must exist from here on: showPage adds pages to it and
    // placeNotice sets its margins.
    layout::column(m_detail, 0);
    row->addWidget(m_detail, 1);
    m_closeButton = makeCloseButton(m_standard);

    m_onboarding = new QWidget(this);
    m_onboarding->setObjectName(QStringLiteral("onboardingLayout"));
    fillBackground(m_onboarding, Theme::windowBackground());
    layout::column(m_onboarding, 0, QMargins(8, 8, 8, 8));
    m_onboardingCloseButton = makeCloseButton(m_onboarding);
    m_onboarding->hide();

    // The toast and the notice come before the view's bindings because restack and placeNotice use
    // both without a null check.
    m_toast = new SavedMessageToast(model, this);
    m_notice = new SettingsNoticeBar(model, this);

    using Model = SettingsViewModel;
    // After the band's own binding: it shows the notice, then the pages make room.
    binding::bind(m_model, &Model::notice, &Model::noticeChanged, this, [this](const QString&) { placeNotice(); });
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SettingsView::refreshAccountOnKeyWindow);
    binding::bind(m_model, &Model::selectedCategory, &Model::selectedCategoryChanged, this,
                  [this](SettingsCategory category) {
                      // The page is settled before the layouts are switched, so the standard
                      // layout never comes into view still holding the page of the category just
                      // left.
                      showPage(category);
                      showLayout();
                  });
    binding::bind(m_model, &Model::showingResetPassword, &Model::showingResetPasswordChanged, this,
                  [this](bool showing) { presentResetSheet(showing); });
    binding::bind(m_model, &Model::selectedDeckForConfig, &Model::selectedDeckForConfigChanged, this,
                  [this](const std::optional<QString>&) { showDeckEditor(); });
    binding::bind(m_model, &Model::showingCardPicker, &Model::showingCardPickerChanged, this,
                  [this](bool) { showCardPicker(); });
    // A configuration that appears without a picker, or goes while one is open, means opening or
    // closing it. If both are there, the open picker is only handed the new picks, so it is not
    // rebuilt at each tick. A configuration that arrives before the showing flag opens nothing
    // yet; the flag's own signal does that later.
    connect(m_model, &Model::cardPickerConfigurationChanged, this, [this] {
        if (m_model->cardPickerConfiguration().has_value() != !m_pickerLayer.isNull())
            showCardPicker();
        else
            handPickerTheKeptIds();
    });
    binding::bind(m_model, &Model::showOnboardingHints, &Model::showOnboardingHintsChanged, this,
                  [this](bool) { showHints(); });
    OnboardingState& tour = m_model->onboardingState();
    connect(&tour, &OnboardingState::isInGuidedDeckConfigChanged, this, &SettingsView::showTourOverlay);
    connect(&tour, &OnboardingState::currentDeckConfigStepChanged, this, &SettingsView::showTourOverlay);
    showTourOverlay();
    resize(900, 800);
}

SettingsView::~SettingsView()
{
    // Deleted here while the view's members still exist. Left to the QWidget destructor, the sheet
    // would go only after they had been destroyed.
    if (m_resetSheet)
        delete m_resetSheet.data();
    // The tour's card and arrow are siblings owned by the overlay.
    if (m_tour)
        delete m_tour.data();
}

PasswordResetSheet* SettingsView::passwordResetSheet() const
{
    return m_resetSheet;
}

SettingsModalLayer* SettingsView::deckEditorLayer() const
{
    return m_editorLayer;
}

SettingsModalLayer* SettingsView::cardPickerLayer() const
{
    return m_pickerLayer;
}

SettingsHintsOverlay* SettingsView::hintsOverlay() const
{
    return m_hints;
}

DeckConfigTourOverlay* SettingsView::tourOverlay() const
{
    return m_tour;
}

// The button is a child of the layout it belongs to and so is hidden with it, but no layout
// manages it: resizeEvent moves it to the corner. Both buttons run the same close callback.
QAbstractButton* SettingsView::makeCloseButton(QWidget* parent)
{
    auto* close = new ChromelessButton({}, parent);
    close->setObjectName(QStringLiteral("settingsCloseButton"));
    close->setSymbol(QStringLiteral("xmark.circle.fill"));
    close->setSymbolPixelSize(20);
    close->setForeground(Theme::secondaryLabel());
    close->setFixedSize(20, 20);
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    return close;
}

void SettingsView::showPage(SettingsCategory category)
{
    // Choosing the current category again keeps the page with its scroll position and other state.
    // The pointer is tested too, because a page deleted elsewhere must be built again.
    if (m_page && m_pageCategory == category)
        return;
    // Leaving a page discards it and its own state; what must survive lives in the model.
    if (m_page)
        delete m_page.data();
    m_pageCategory = category;
    switch (category) {
    // The real onboarding page lives in its own layout, built by showLayout. A blank widget takes
    // the place here, so the previous page is still discarded and there is a widget to add below.
    case SettingsCategory::onboarding: m_page = new QWidget; break;
    case SettingsCategory::deckConfiguration: m_page = new DeckListPage(*m_model); break;
    case SettingsCategory::cardTypes: m_page = new CardTypesPage(settingscopy::cardTypeGroups()); break;
    case SettingsCategory::quizletImport: m_page = new QuizletImportView(m_model->ankiConnectService()); break;
    case SettingsCategory::mainFeatures: m_page = new MainFeaturesPage(settingscopy::mainFeaturesEntries()); break;
    case SettingsCategory::feedback: m_page = new FeedbackPage(*m_model); break;
    case SettingsCategory::account: m_page = new AccountPage(*m_model); break;
    case SettingsCategory::ankiConnect: m_page = new AnkiConnectPage(*m_model); break;
    case SettingsCategory::about: m_page = new AboutPage(*m_model); break;
    }
    m_detail->layout()->addWidget(m_page);
    // Before the window is on screen the page is simply added. Afterwards it is hidden first, so
    // that the fade starts from nothing.
    if (isVisible()) {
        m_page->hide();
        Animations::setVisibleFaded(m_page, true, 200, QEasingCurve::InOutQuad);
    }
}

void SettingsView::showLayout()
{
    const bool onboarding = m_model->selectedCategory() == SettingsCategory::onboarding;
    m_standard->setVisible(!onboarding);
    m_onboarding->setVisible(onboarding);
    // The onboarding page is built on the first visit and then only hidden and shown, so it keeps
    // its state between visits. If it is deleted, the guarded pointer turns null and the next
    // visit builds another.
    if (onboarding && !m_onboardingPage) {
        QPointer<SettingsViewModel> model(m_model);
        OnboardingPageRequest request;
        request.onClose = [model] {
            if (model)
                model->exitOnboarding();
        };
        request.onComplete = [model] {
            if (model)
                model->finishOnboarding();
        };
        QPointer<SettingsView> self(this);
        // These two bindings read and write the view's own fields, not the model's deck selection.
        // A deck chosen in the onboarding therefore does not open the editor panel that
        // showDeckEditor ties to the model.
        request.selectedDeckForConfig = {
            [self] { return self ? self->m_onboardingSelectedDeckForConfig : std::nullopt; },
            [self](const std::optional<QString>& value) {
                if (self)
                    self->m_onboardingSelectedDeckForConfig = value;
            }};
        request.deckConfiguration = {
            [self] { return self ? self->m_onboardingDeckConfiguration : std::nullopt; },
            [self](const std::optional<DeckConfiguration>& value) {
                if (self)
                    self->m_onboardingDeckConfiguration = value;
            }};
        Q_ASSERT(m_views.makeOnboardingPage); // the app supplies every embedded view
        QWidget* page = m_views.makeOnboardingPage(request);
        m_onboardingPage = page;
        // The onboarding's notice shows in the window's band, where it
        // stays after the page has given way (a skip).
        if (auto* content = qobject_cast<OnboardingContentView*>(page)) {
            binding::bind(&content->viewModel(), &OnboardingViewModel::notice, &OnboardingViewModel::noticeChanged,
                          this, [model](const QString& notice) {
                              // An empty notice is not passed on, since it would wipe whatever the
                              // band is showing, perhaps a notice from elsewhere. Taking one back
                              // goes through noticesWithdrawn, which names the notices meant.
                              if (model && !notice.isEmpty())
                                  model->setNotice(notice);
                          });
            connect(&content->viewModel(), &OnboardingViewModel::noticesWithdrawn, this,
                    [model](const QStringList& notices) {
                        if (model)
                            model->withdrawNotice(notices);
                    });
        }
        m_onboarding->layout()->addWidget(page);
        // The page was added after the button and would cover it.
        m_onboardingCloseButton->raise();
    }
    restack();
}

void SettingsView::presentResetSheet(bool showing)
{
    // Acts only when the flag and the sheet disagree, so a repeated true does not open a second
    // sheet and a repeated false does nothing.
    if (showing && !m_resetSheet) {
        SupabaseService* service = m_model->supabaseService();
        if (!service)
            return; // nothing could be sent
        // The sheet's request may outlive it and the model: its result is
        // written only while the model exists.
        QPointer<SettingsViewModel> model(m_model);
        Binding<QString> email{[model] { return model ? model->resetEmail() : QString(); },
                               [model](const QString& value) {
                                   if (model)
                                       model->setResetEmail(value);
                               }};
        Binding<QString> message{[model] { return model ? model->resetMessage() : QString(); },
                                 [model](const QString& value) {
                                     if (model)
                                         model->setResetMessage(value);
                                 }};
        // Writing false here changes the model's flag, and the flag's signal leads back to this
        // method, which takes the sheet down.
        Binding<bool> presented{[model] { return model && model->showingResetPassword(); },
                                [model](const bool& value) {
                                    if (model)
                                        model->setShowingResetPassword(value);
                                }};
        // A plain window-modal dialog: on X11 the sheet flag would make it a
        // drawer, which window managers show as a utility window.
        auto* sheet = new PasswordResetSheet(email, message, presented, *service, this);
        m_resetSheet = sheet;
        // The sheet, not the view, is given as the receiver: these lambdas hold it by plain
        // pointer, so the bindings must not outlast it.
        binding::bind(m_model, &SettingsViewModel::resetEmail, &SettingsViewModel::resetEmailChanged, sheet,
                      [sheet](const QString&) { sheet->refresh(); });
        binding::bind(m_model, &SettingsViewModel::resetMessage, &SettingsViewModel::resetMessageChanged, sheet,
                      [sheet](const QString&) { sheet->refresh(); });
        sheet->open();
    } else if (!showing && m_resetSheet) {
        PasswordResetSheet* sheet = m_resetSheet;
        // Cleared before hiding, so a call that comes in while the sheet closes finds no sheet to
        // close again. Deletion waits for the event loop because the request to close may come
        // from inside the sheet.
        m_resetSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
}

// Brings the editor panel in line with the model's chosen deck. With the editor open on "Spanish",
// another signal for "Spanish" changes nothing, "French" replaces the editor with a new one, and
// no deck removes it along with the picker.
void SettingsView::showDeckEditor()
{
    const std::optional<QString> deck = m_model->selectedDeckForConfig();
    // An open editor stays while its deck is chosen: its working copy is the
    // user's until saved or cancelled, whatever is reloaded from disk; picks
    // reach it through refreshEditorAfterPick.
    const QString identity = deck.value_or(QString());
    // The deck itself is tested as well as the name, because no deck and a deck with an empty name
    // both give an empty identity.
    if (m_editorLayer && deck && identity == m_editorIdentity)
        return;
    discard(m_editorLayer);
    m_editorIdentity = identity;
    // The picker belongs to the editor: it goes with it.
    if (!deck && m_model->showingCardPicker())
        m_model->closeCardPicker();
    if (deck) {
        // The callbacks capture this name, so a save or change from this editor goes to the deck
        // it was opened for, even if the model's selection has moved on.
        const QString deckName = *deck;
        QPointer<SettingsViewModel> model(m_model);
        DeckEditorRequest request;
        request.deckName = deckName;
        request.configuration = m_model->configurationForEditor(deckName);
        request.coordinateSpace = this;
        request.onSave = [model, deckName](const DeckConfiguration& configuration) {
            if (model)
                model->saveDeckConfiguration(configuration, deckName);
        };
        request.onCancel = [model] {
            if (model)
                model->closeDeckEditor();
        };
        QPointer<SettingsView> self(this);
        request.onClose = [self] {
            if (self && self->m_onClose)
                self->m_onClose();
        };
        request.onShowCardPicker = [model, deckName](const DeckConfiguration& configuration) {
            if (model)
                model->openCardPicker(configuration, deckName);
        };
        request.onConfigurationChange = [model, deckName](const DeckConfiguration& configuration) {
            if (model)
                model->applyConfigurationChange(configuration, deckName);
        };
        Q_ASSERT(m_views.makeDeckEditor);
        QWidget* editor = m_views.makeDeckEditor(request);
        editor->setObjectName(QStringLiteral("deckEditor"));
        m_editorLayer = new SettingsModalLayer(editor, deckEditorSize, request.onCancel, this);
        m_editorLayer->setObjectName(QStringLiteral("deckEditorLayer"));
        // resizeEvent sizes only layers that exist when the window changes, so a new one must be
        // given its size here.
        m_editorLayer->setGeometry(rect());
        Animations::setVisibleFaded(m_editorLayer, true, layerFadeMs);
    }
    // The picker and the tour depend on what the model now allows, so both are checked again after
    // the editor changes. Stacking comes last, as a new layer starts above all its siblings, the
    // notice included.
    showCardPicker();
    showTourOverlay();
    restack();
}

void SettingsView::showCardPicker()
{
    const std::optional<DeckConfiguration> configuration = m_model->cardPickerConfiguration();
    // The flag alone is not enough: the picker is filled from the configuration, which is read
    // without further checks below.
    const bool wanted = m_model->showingCardPicker() && configuration.has_value();
    // The picker already matches what is wanted, so an open one keeps its state. The tour is still
    // checked, since its permission can change without the picker doing so.
    if (wanted == !m_pickerLayer.isNull()) {
        showTourOverlay();
        return;
    }
    discard(m_pickerLayer);
    if (wanted) {
        QPointer<SettingsViewModel> model(m_model);
        CardPickerRequest request;
        request.deckName = m_model->cardPickerDeckName();
        // A configuration without stored ids opens the picker with nothing ticked.
        request.initiallySelectedIds = configuration->sampleNoteIds.value_or(QList<qint64>());
        request.existingManualCardCount = SettingsViewModel::manualSampleCardCount(*configuration);
        request.existingSampleCards = configuration->sampleCards;
        QPointer<SettingsView> self(this);
        // The model must take the picks first, because refreshEditorAfterPick reads the
        // configuration back from it. The same order holds for saving; if the model has no picker
        // configuration by then, the refresh leaves the editor alone.
        request.onSelectionChange = [model, self](const QList<qint64>& ids, const QList<SampleCard>& cards) {
            if (model)
                model->applyPickedExamples(ids, cards);
            if (self)
                self->refreshEditorAfterPick();
        };
        request.onSave = [model, self](const QList<qint64>& ids, const QList<SampleCard>& cards) {
            if (model)
                model->savePickedExamples(ids, cards);
            if (self)
                self->refreshEditorAfterPick();
        };
        request.onClose = [model] {
            if (model)
                model->closeCardPicker();
        };
        Q_ASSERT(m_views.makeCardPicker);
        QWidget* picker = m_views.makeCardPicker(request);
        picker->setObjectName(QStringLiteral("cardPicker"));
        m_pickerLayer = new SettingsModalLayer(picker, cardPickerSize, request.onClose, this);
        m_pickerLayer->setObjectName(QStringLiteral("cardPickerLayer"));
        m_pickerLayer->setGeometry(rect());
        Animations::setVisibleFaded(m_pickerLayer, true, layerFadeMs);
    }
    showTourOverlay();
    restack();
}

void SettingsView::refreshEditorAfterPick()
{
    // A pick that swaps notes keeps the card count, so the editor is not
    // rebuilt; its working copy must still take the new cards.
    const std::optional<DeckConfiguration> configuration = m_model->cardPickerConfiguration();
    if (!m_editorLayer || !configuration)
        return;
    // Searches the whole panel by type, since the app's factory may wrap the editor in other
    // widgets. A panel without such an editor is left as it is.
    if (auto* editor = m_editorLayer->findChild<DeckConfigDetailView*>())
        editor->replaceConfiguration(*configuration);
}

void SettingsView::handPickerTheKeptIds()
{
    // The picker ticks what the host keeps, so a refresh shows the current
    // picks and the next tick starts from them.
    const std::optional<DeckConfiguration> configuration = m_model->cardPickerConfiguration();
    if (!m_pickerLayer || !configuration)
        return;
    // As with the editor, the picker is found by type, and its ids and cards are replaced together
    // so that the two do not drift apart.
    if (auto* picker = m_pickerLayer->findChild<PickExampleCardsModal*>())
        picker->viewModel().setInitiallySelectedIds(configuration->sampleNoteIds.value_or(QList<qint64>()),
                                                    configuration->sampleCards);
}

void SettingsView::showHints()
{
    // Dismissing a hint only tells the model; the overlay goes when the changed flag brings
    // control back here.
    if (!m_model->showOnboardingHints()) {
        discard(m_hints);
        return;
    }
    if (m_hints)
        return;
    QPointer<SettingsViewModel> model(m_model);
    m_hints = new SettingsHintsOverlay(SettingsHintsOverlay::standardHints([model] {
                                           if (model)
                                               model->dismissHints();
                                       }),
                                       this);
    m_hints->setGeometry(rect());
    m_hints->hide();
    Animations::setVisibleFaded(m_hints, true, Animations::defaultMs);
    restack();
}

void SettingsView::showTourOverlay()
{
    const OnboardingState& tour = m_model->onboardingState();
    // An empty step means no overlay. It stays empty outside the guided configuration or while the
    // model forbids the overlay, and it is emptied for selectDeck, which has none.
    std::optional<DeckConfigStep> step;
    if (tour.isInGuidedDeckConfig() && m_model->tourOverlayAllowed())
        step = tour.currentDeckConfigStep();
    if (step == DeckConfigStep::selectDeck)
        step.reset();
    // The editor and picker methods call this after each change, so an overlay already at the
    // right step is kept rather than rebuilt under the user.
    if (m_tour && step && m_tour->spec().step == *step)
        return;
    discard(m_tour);
    if (!step)
        return;
    OnboardingState& state = m_model->onboardingState();
    QPointer<SettingsViewModel> model(m_model);
    // Makes the callback that moves the tour on to a given step. The steps run addPrompt,
    // selectLanguage, explainAutoInclude, createSampleCard, saveConfig, and each overlay is handed
    // the one after its own. Advancing changes the state, whose signal then swaps the overlay.
    const auto next = [model](DeckConfigStep to) {
        return [model, to] {
            if (model)
                model->advanceTourStep(to);
        };
    };
    switch (*step) {
    // Already ruled out above. It returns rather than breaks because the code after the switch
    // needs an overlay.
    case DeckConfigStep::selectDeck: return;
    case DeckConfigStep::addPrompt:
        m_tour = new FullWindowTourOverlay(state, next(DeckConfigStep::selectLanguage), this);
        break;
    case DeckConfigStep::selectLanguage:
        m_tour = new LanguageSelectionTourOverlay(state, next(DeckConfigStep::explainAutoInclude), this);
        break;
    case DeckConfigStep::explainAutoInclude:
        m_tour = new AutoIncludeTourOverlay(state, next(DeckConfigStep::createSampleCard), this);
        break;
    case DeckConfigStep::createSampleCard:
        m_tour = new SampleCardsTourOverlay(state, next(DeckConfigStep::saveConfig), this);
        break;
    // The last step has none to advance to, so its callback does nothing.
    case DeckConfigStep::saveConfig: m_tour = new SaveConfigTourOverlay(state, [] {}, this); break;
    }
    m_tour->setGeometry(rect());
    m_tour->show();
    restack();
}

// Each raise puts a widget above all its siblings, so the calls run from bottom to top and the
// last one wins. Any method that adds a layer must call this afterwards, or the new layer would
// cover the toast and the notice.
void SettingsView::restack()
{
    if (m_editorLayer)
        m_editorLayer->raise();
    if (m_pickerLayer)
        m_pickerLayer->raise();
    if (m_hints)
        m_hints->raise();
    if (m_tour) {
        // The card and the arrow are siblings of the overlay, not its children, so raising the
        // overlay alone would leave them beneath it.
        m_tour->raise();
        m_tour->card()->raise();
        m_tour->arrow()->raise();
    }
    m_toast->raise();
    m_notice->raise();
}

void SettingsView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QRect area = rect();
    // The view itself has no layout, so both main panels are sized here, including the one that is
    // hidden; switching between them then needs no resizing.
    m_standard->setGeometry(area);
    m_onboarding->setGeometry(area);
    // 20 below the top and 20 left of the trailing edge.
    m_closeButton->move(area.width() - 20 - m_closeButton->width(), 20);
    // At the initial width of 900, a button 20 wide stands at x = 860.
    m_onboardingCloseButton->move(area.width() - 20 - m_onboardingCloseButton->width(), 20);
    for (QWidget* layer : {static_cast<QWidget*>(m_editorLayer.data()), static_cast<QWidget*>(m_pickerLayer.data()),
                           static_cast<QWidget*>(m_hints.data()), static_cast<QWidget*>(m_tour.data())}) {
        if (layer)
            layer->setGeometry(area);
    }
    m_toast->setGeometry(m_toast->placement(area.size()));
    placeNotice();
    // Everything, the layers too, keeps to the window's rounded corners.
    QPainterPath corners;
    corners.addRoundedRect(QRectF(area), 24, 24);
    // The mask has fixed coordinates and must be made again for each size. Outside it the window
    // neither draws nor takes clicks.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

// Runs when the notice changes and when the window is resized, since either can alter the band's
// size. Visibility is asked relative to this view, so the answer also holds before the window is
// on screen.
void SettingsView::placeNotice()
{
    m_notice->setGeometry(m_notice->placement(size()));
    // The page starts below the band, which then hides none of its heading;
    // layers over the page stay where they are, under the band.
    const int below = m_notice->isVisibleTo(this) ? m_notice->geometry().bottom() + 1 : 0;
    // QRect's bottom is the last row inside, hence the added 1: a band from 0 with height 40 has
    // its bottom at 39, and the page starts at 40. The onboarding then gets max(8, 40) = 40 at the
    // top, and 8 again without a band.
    m_detail->layout()->setContentsMargins(0, below, 0, 0);
    m_onboarding->layout()->setContentsMargins(8, std::max(8, below), 8, 8);
}

void SettingsView::showEvent(QShowEvent* event)
{
    // Qt sends this event at each showing, not just the first, so reopening the window loads the
    // decks and configurations again.
    QWidget::showEvent(event);
    // Stored configurations show at once; the deck names follow when Anki answers.
    m_model->startDeckLoading();
    m_model->reloadDeckConfigurations();
}

void SettingsView::refreshAccountOnKeyWindow(QWindow* window)
{
    // The window is null when the application loses focus. The settings window is recognised by
    // its exact title, so whoever hosts this view must give the window that title for the refresh
    // to happen.
    if (!window || window->title() != windowTitle)
        return;
    // Runs detached: nothing here waits for the result.
    startDetached(m_model->refreshAccount(), QStringLiteral("Account refresh"));
}

} // namespace cardora
