/*
 * Keeps one long-lived top-level panel and swaps its content on each showing. The editor state
 * reports heights back through a callback that ends in applyMinimumHeight, while moves and resizes
 * go through persistFrame to a delayed writeFrame. A mouse press marks the coming frame change as
 * the user's, and the next write takes that mark. Key presses come in through an application-wide
 * event filter, ahead of the focused field. The view and view model are held by QPointer, so
 * callbacks and late results from a replaced card find null or a different card.
 */
#include "overlay/OverlayWindow.h"

#include "base/DetachedTask.h"
#include "base/Log.h"
#include "controls/ScreenPlacement.h"
#include "controls/Theme.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/CardTypes.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayViewModel.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <array>
#include <utility>

namespace cardora {

namespace {

// The card-type keys: the physical key by its XKB name first, then the letter
// the layout gives it.
struct TypeKey {
    const char* keyName;
    char letter;
    const QString& cardType;
};

// The position in this table is also the position in m_typeKeyCodes, which handleKey fills in the
// same order; the two are matched by index alone.
const std::array<TypeKey, 6>& typeKeys()
{
    static const std::array<TypeKey, 6> keys{{
        {"AB05", 'b', cardtypes::basic},
        {"AD04", 'r', cardtypes::basicReversed},
        {"AB03", 'c', cardtypes::cloze},
        {"AD08", 'i', cardtypes::imageOcclusion},
        {"AB04", 'v', cardtypes::vocabulary},
        {"AC05", 'g', cardtypes::grammar},
    }};
    return keys;
}

// Width of the band that takes resize presses. Without a compositor it is also the layout margin,
// which keeps the editor off the grips.
constexpr int gripWidth = 6;
constexpr qreal panelRadius = 24;

} // namespace

OverlayWindow::OverlayWindow(Services services)
    : QWidget(nullptr), m_services(std::move(services)), m_frameWrite([this] { writeFrame(); })
{
    // Filled in when none was given, so the later calls through m_services.activation need no null
    // check.
    if (!m_services.activation)
        m_services.activation = std::make_shared<WindowActivation>();
    m_drag.setWindowActivation(m_services.activation);
    setObjectName(QStringLiteral("overlayWindow"));
    setWindowTitle(QStringLiteral("Cardora"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
    column->setSpacing(0);

    // The bounds go in before the first resize, which Qt clamps to them.
    setMinimumSize(m_minimumWindowSize);
    setMaximumSize(OverlayFrameRules::maximumSize);
    resize(OverlayFrameRules::initialSize(m_services.preferences.mainWindowSize()));
    m_savedSize = size();
    if (const auto origin = m_services.preferences.mainWindowPosition()) {
        // A frame saved on a screen that has gone or changed size would leave
        // the editor, or its title strip, out of reach.
        const QRect placed = placement::placedOnScreen(QRect(origin->toPoint(), size()), minimumSize());
        // The placed frame may differ in size from the stored one. Its size becomes the baseline,
        // so only the position is stored again here; the size is stored when it next changes.
        resize(placed.size());
        m_savedSize = size();
        move(placed.topLeft());
        m_services.preferences.setMainWindowPosition(QPointF(pos()));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Subtracting the window's own centre gives its top-left corner: on a 1920x1040 area at
        // the origin, a 600x400 window lands at (959, 519) - (299, 199) = (660, 320).
        move(screen->availableGeometry().center() - rect().center());
    }
    m_savedPosition = pos();
    // Set last, so the moves and resizes above do not count as changes to write.
    m_persisting = true;
    // A compositing manager may start or stop while Cardora runs.
    m_compositorCheck.setInterval(2000);
    connect(&m_compositorCheck, &QTimer::timeout, this, &OverlayWindow::followCompositor);

    // Forces the native window into being; before the first show windowHandle() would otherwise be
    // null.
    winId();
    m_services.activation->prepare(windowHandle());
    qApp->installEventFilter(this);
}

OverlayWindow::~OverlayWindow()
{
    // Runs a waiting write while the members that writeFrame reads still exist; the preferences,
    // held by reference, must outlive this window.
    m_frameWrite.flush();
}

// Still answers after hideOverlay, which clears the view model but leaves the view in place. Code
// that needs a live card has to check m_viewModel as well.
OverlayEditorState* OverlayWindow::editorState() const
{
    return m_contentView ? m_contentView->state() : nullptr;
}

void OverlayWindow::showOverlay(const std::optional<QString>& text, const QStringList& availableDecks, quint32 userTime)
{
    const QString captured = text.value_or(QString());
    logLine(QStringLiteral("🪟 Showing overlay with text: '") + captured.left(50) + QStringLiteral("...'"));

    if (m_contentView) {
        // The previous card goes with its editor; its late results find
        // nothing. Deleted later: this call may come from one of its events.
        OverlayContentView* previous = m_contentView;
        // Cleared before the old view is taken apart: from here the old state's isShown is false
        // and editorState() is null, so nothing below can reach the outgoing card.
        m_contentView = nullptr;
        previous->hide();
        layout()->removeWidget(previous);
        previous->setParent(nullptr);
        previous->deleteLater();
    }
    auto* viewModel = new OverlayViewModel(captured, m_services.preferences);
    m_viewModel = viewModel;
    logLine(QStringLiteral("✅ View model created successfully"));

    // The answer may come before or after the new editor exists. Before, it only sets the flag,
    // which the new state reads through the callback below; after, the state is also told to look
    // again.
    startDetached(checkImageOcclusionNoteType(this), QStringLiteral("Image occlusion check"));

    const QStringList decks = availableDecks.isEmpty() ? QStringList{QStringLiteral("Default")} : availableDecks;
    QPointer<OverlayWindow> self(this);
    OverlayEditorState::Services editorServices{m_services.preferences, m_services.coordinator, m_services.workflows,
                                                m_services.onboarding, [self] {
                                                    // Reads the flag at each call instead of copying it,
                                                    // so an answer that comes later counts without a new
                                                    // editor.
                                                    return self && self->m_imageOcclusionAvailable;
                                                }};
    auto* state = new OverlayEditorState(viewModel, decks, editorServices);
    auto* view = new OverlayContentView(state, viewModel, m_services.coordinator);
    logLine(QStringLiteral("✅ OverlayContentView created successfully"));
    m_currentSelectedDeck = state->selectedDeck();

    // The opening height leaves out the status and sign-in rows; reports that come later through
    // onWindowHeightUpdate are taken as they are.
    auto report = state->heightReport();
    report.statusMessage = false;
    report.signInWarning = false;
    applyMinimumHeight(OverlayFrameRules::minimumHeight(report));

    state->onWindowHeightUpdate = [self](const OverlayFrameRules::HeightReport& r) {
        if (self)
            self->updateWindowHeight(r);
    };
    state->onDeckSelectionChange = [self](const QString& deck) {
        if (self)
            self->m_currentSelectedDeck = deck;
    };
    // The state needs to know its own view: after another showing the window is visible again, but
    // m_contentView no longer equals this pointer.
    QPointer<OverlayContentView> shownView(view);
    state->isShown = [self, shownView] {
        return self && shownView && self->m_contentView == shownView && self->m_viewModel && self->isVisible();
    };

    m_contentView = view;
    layout()->addWidget(view);
    logLine(QStringLiteral("✅ Editor view created and assigned"));

    setWindowOpacity(1.0);
    show();
    m_services.activation->activate(windowHandle(), userTime);
    logLine(QStringLiteral("✅ Overlay window shown"));
    // Waits for the next turn of the event loop. With the view as context, the call is dropped if
    // the view is destroyed first.
    QTimer::singleShot(0, view, [view] { view->appear(); });
}

void OverlayWindow::updateContent(const QString& front, const QString& back, const OverlayViewModel* requestedFor)
{
    if (!m_viewModel)
        return;
    // Compared by address and not dereferenced, so a view model that is already gone can still be
    // named. Null means whichever card is shown now.
    if (requestedFor && requestedFor != m_viewModel) {
        logLine(QStringLiteral("🛑 Draft for an earlier card dropped"));
        return;
    }
    m_viewModel->setFrontText(front);
    m_viewModel->setBackText(back);
    m_viewModel->setShouldResetFrontCursor(true);
    m_viewModel->setShouldResetBackCursor(true);
}

void OverlayWindow::markAIGenerated(bool flag, const OverlayViewModel* requestedFor)
{
    if (!m_viewModel || (requestedFor && requestedFor != m_viewModel))
        return;
    m_viewModel->setHasAIGenerated(flag);
    // Only a true flag moves the walkthrough on; clearing the mark leaves its step alone. The
    // onboarding state is optional.
    if (flag && m_services.onboarding && m_services.onboarding->isInGuidedWalkthrough()) {
        m_services.onboarding->setHasCompletedGeneration(true);
        m_services.onboarding->setCurrentPopupStep(PopupStep::generatePrompt);
    }
}

std::optional<QString> OverlayWindow::selectedDeck() const
{
    // The callback's value comes first. Before any selection or after a hide has reset it, the
    // editor that is still in place answers, if there is one.
    if (m_currentSelectedDeck)
        return m_currentSelectedDeck;
    if (OverlayEditorState* state = editorState())
        return state->selectedDeck();
    return std::nullopt;
}

void OverlayWindow::hideOverlay()
{
    if (m_viewModel) {
        m_viewModel->setSelectedImageData(std::nullopt);
        m_viewModel->setSelectedImageURL(std::nullopt);
        m_viewModel->setGrammarAudioFilename(std::nullopt);
    }
    hide();
    // From here updateContent and markAIGenerated return early, so a draft that arrives after the
    // hide is dropped. The view itself stays until the next showing replaces it.
    m_viewModel = nullptr;
    m_currentSelectedDeck.reset();
}

// Static, with a QPointer in place of this, because the window may be destroyed while the
// coroutine waits. A query that throws a std::exception counts as not available.
QCoro::Task<void> OverlayWindow::checkImageOcclusionNoteType(QPointer<OverlayWindow> self)
{
    if (!self)
        co_return;
    OverlayCoordinator& coordinator = self->m_services.coordinator;
    bool available = false;
    try {
        available = co_await coordinator.isImageOcclusionAvailable();
    } catch (const std::exception&) {
        available = false;
    }
    // Checked again, since the wait above may have outlasted the window.
    if (!self)
        co_return;
    self->setImageOcclusionAvailable(available);
    logLine(QStringLiteral("📋 Image Occlusion Enhanced available: ")
            + (available ? QStringLiteral("true") : QStringLiteral("false")));
}

void OverlayWindow::setImageOcclusionAvailable(bool available)
{
    m_imageOcclusionAvailable = available;
    if (OverlayEditorState* state = editorState())
        state->availableCardTypesChanged();
}

// MARK: size

void OverlayWindow::updateWindowHeight(const OverlayFrameRules::HeightReport& report)
{
    applyMinimumHeight(OverlayFrameRules::minimumHeight(report));
}

void OverlayWindow::applyMinimumHeight(int minimumHeight)
{
    // Read before setMinimumSize, which at once grows a window shorter than the new minimum;
    // adjustedHeight needs the height from before that.
    const int currentHeight = height();
    const int target = OverlayFrameRules::adjustedHeight(currentHeight, minimumHeight, m_previousMinimumHeight);
    m_minimumWindowSize.setHeight(minimumHeight);
    setMinimumSize(m_minimumWindowSize);
    // Qt keeps the top-left corner: the panel grows and shrinks downwards.
    if (target != height())
        resize(width(), target);
    // Updated last: adjustedHeight above compares the new minimum with the one from the previous
    // call.
    m_previousMinimumHeight = minimumHeight;
}

void OverlayWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    persistFrame();
}

void OverlayWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask is cut for one size, so without a compositor each resize needs a new one.
    if (!m_composited)
        updateShape();
    persistFrame();
}

void OverlayWindow::persistFrame()
{
    // A drag or a resize changes the frame many times a second: it is
    // written once the window comes to rest, or when it hides.
    if (m_persisting)
        m_frameWrite.changed();
}

void OverlayWindow::hideEvent(QHideEvent* event)
{
    // Nobody would see a notice now: the next move of the user's tells.
    m_userMovesFrame = false;
    m_frameWrite.flush();
    m_compositorCheck.stop();
    QWidget::hideEvent(event);
}

void OverlayWindow::showEvent(QShowEvent* event)
{
    // The timer stands still while the window is hidden, so a change in that time is caught here
    // and not up to two seconds after showing.
    followCompositor();
    m_compositorCheck.start();
    QWidget::showEvent(event);
}

void OverlayWindow::followCompositor()
{
    const bool composited = m_services.activation->hasCompositor();
    // The starting value of true matches the margins the constructor sets, so a first showing
    // under a compositor changes nothing.
    if (composited == m_composited)
        return;
    m_composited = composited;
    // The window keeps its size. When compositing stops, the margin drops from 10 to 6 pixels and
    // the editor gains 4 on each side.
    const int margin = composited ? shadowMargin : gripWidth;
    layout()->setContentsMargins(margin, margin, margin, margin);
    updateShape();
    update();
}

void OverlayWindow::updateShape()
{
    if (m_composited) {
        clearMask();
        return;
    }
    QPainterPath shape;
    // The radius, 24 + 6 = 30, must stay the same as in paintEvent, or the cut corners and the
    // painted ones part.
    shape.addRoundedRect(QRectF(rect()), panelRadius + gripWidth, panelRadius + gripWidth);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void OverlayWindow::writeFrame()
{
    // Taken and cleared even when nothing is written, so one move of the user's leads to one
    // notice at most.
    const bool usersChange = std::exchange(m_userMovesFrame, false);
    // Dragging the left or top edge moves the corner as well, so a changed size stores the
    // position with it.
    if (size() != m_savedSize) {
        m_savedSize = size();
        m_savedPosition = pos();
        m_services.preferences.setMainWindowPosition(QPointF(pos()));
        m_services.preferences.setMainWindowSize(QSizeF(size()));
    } else if (pos() != m_savedPosition) {
        m_savedPosition = pos();
        m_services.preferences.setMainWindowPosition(QPointF(pos()));
    } else {
        return;
    }
    if (OverlayEditorState* state = editorState(); state && usersChange)
        state->noticeIfNotKept(m_services.preferences.windowStateFileURL());
}

// MARK: drawing and dragging

void OverlayWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_composited) {
        // The grips' band is part of the panel, in its colour.
        QPainterPath whole;
        whole.addRoundedRect(QRectF(rect()), panelRadius + gripWidth, panelRadius + gripWidth);
        painter.fillPath(whole, Theme::controlBackground());
        return;
    }
    const QRectF panel = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow: rings of falling opacity around the panel, a little lower.
    for (int ring = shadowMargin; ring > 0; --ring) {
        QPainterPath path;
        path.addRoundedRect(panel.adjusted(-ring, -ring + 2, ring, ring + 2), panelRadius + ring, panelRadius + ring);
        // Each pass fills the whole rounded rectangle, so the passes add up towards the panel. At
        // the left and right sides the outermost pixel gets one fill of alpha 6, about 2 %, and
        // the panel's edge all ten, about 21 %.
        painter.fillPath(path, QColor(0, 0, 0, 6));
    }
}

bool OverlayWindow::isClickInTextView(const QPoint& position) const
{
    // childAt gives the deepest widget, which for a text edit is its viewport, so the search
    // climbs through the parents. Empty background gives null and the answer is false.
    for (QWidget* hit = childAt(position); hit; hit = hit->parentWidget()) {
        if (qobject_cast<QPlainTextEdit*>(hit) || qobject_cast<QTextEdit*>(hit) || qobject_cast<QLineEdit*>(hit))
            return true;
        if (hit == this)
            break;
    }
    return false;
}

// Works in window coordinates, in the outermost 6 pixels. At a width of 600, x from 0 to 5 is the
// left edge and 594 to 599 the right; a corner sets two flags.
Qt::Edges OverlayWindow::resizeEdges(const QPoint& p) const
{
    Qt::Edges edges;
    if (p.x() < gripWidth)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - gripWidth)
        edges |= Qt::RightEdge;
    if (p.y() < gripWidth)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - gripWidth)
        edges |= Qt::BottomEdge;
    return edges;
}

void OverlayWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A frame change still waiting to be written is the app's (a window
        // manager places the panel as it shows): written now, before the
        // user's own move begins, so its write does not take that move's mark.
        m_frameWrite.flush();
        const QPoint at = event->position().toPoint();
        const Qt::Edges edges = resizeEdges(at);
        m_frameAtPress = geometry();
        m_pressMovesFrame = false;
        // startSystemResize returns false where the platform cannot do it. The press then goes to
        // the base class: a press on a grip does not turn into a drag of the panel.
        if (edges && windowHandle() && windowHandle()->startSystemResize(edges)) {
            m_userMovesFrame = true;
            m_pressMovesFrame = true;
            return;
        }
        if (!edges && !isClickInTextView(at)) {
            m_userMovesFrame = true;
            m_drag.press(event);
            event->accept();
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void OverlayWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag.move(event)) {
        // Once set, it stays set until the release, which needs to know that this press became a
        // drag.
        m_pressMovesFrame = m_pressMovesFrame || m_drag.started();
        return;
    }
    const Qt::Edges edges = resizeEdges(event->position().toPoint());
    // Two edges mean a corner. Top-left and bottom-right make the two tests equal and give the
    // falling diagonal; at the top right, false against true gives the rising one.
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor(((edges & Qt::LeftEdge) != 0) == ((edges & Qt::TopEdge) != 0) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void OverlayWindow::mouseReleaseEvent(QMouseEvent* event)
{
    // A click that moved nothing: a later frame change is the app's. A drag
    // the window manager carries has not told its frame yet.
    if (!m_pressMovesFrame && geometry() == m_frameAtPress)
        m_userMovesFrame = false;
    // Reset for the next press. After a real drag or resize m_userMovesFrame stays set, until
    // writeFrame takes it or a hide clears it.
    m_pressMovesFrame = false;
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

// MARK: keys

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application and sees the events of every object, so it keeps to
    // widgets whose window is this one. Returning true stops the event before the focused field
    // can act on it.
    if (event->type() == QEvent::KeyPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == this && handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayWindow::handleKey(QKeyEvent* event)
{
    // Dropping the keypad flag lets Ctrl with the numeric pad's Enter pass the exact comparison
    // below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    OverlayEditorState* state = editorState();
    // Comes before the check for a card, so the settings open from here even when no editor is
    // live. The call is deferred until this key event is done.
    if ((modifiers & Qt::ControlModifier) && event->key() == Qt::Key_Comma) {
        logLine(QStringLiteral("⌨️ Ctrl+, detected in overlay - opening settings via coordinator"));
        OverlayCoordinator* coordinator = &m_services.coordinator;
        QTimer::singleShot(0, this, [coordinator] { coordinator->openSettings(); });
        return true;
    }
    if (!state || !m_viewModel)
        return false;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::ControlModifier) {
        if (state->canCreate())
            state->createCard();
        // Taken even when the card cannot be created yet, so the key does not fall through to the
        // text field.
        return true;
    }
    if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier) {
        state->dismissFromOverlay();
        return true;
    }
    if (!(modifiers & Qt::AltModifier) || (modifiers & Qt::ControlModifier))
        return false;

    // Looked up at the first Alt key that gets this far. A name without a code keeps its place as
    // nullopt, which matches no scan code and holds the indexes in step.
    if (!m_typeKeyCodes) {
        m_typeKeyCodes.emplace();
        for (const TypeKey& key : typeKeys())
            m_typeKeyCodes->append(m_services.activation->keyCodeOfKeyName(key.keyName));
    }
    const TypeKey* found = nullptr;
    bool byKeyCode = false;
    // The physical key is tried first, so on a Cyrillic layout the key in the R position still
    // means Alt+R. A scan code of 0 skips the search and leaves it to the letter.
    const quint32 scanCode = event->nativeScanCode();
    for (qsizetype i = 0; scanCode && i < m_typeKeyCodes->size(); ++i) {
        if (m_typeKeyCodes->at(i) == scanCode) {
            found = &typeKeys()[size_t(i)];
            byKeyCode = true;
            break;
        }
    }
    if (!found) {
        QChar letter;
        // Maps the key to its lower-case letter: Key_R is 17 past Key_A, and 'a' + 17 is 'r'.
        // Other keys go by their text, and with neither the null character matches no entry.
        if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
            letter = QChar(u'a' + (event->key() - Qt::Key_A));
        else if (event->text().size() == 1)
            letter = event->text().at(0).toLower();
        for (const TypeKey& key : typeKeys())
            if (letter == QLatin1Char(key.letter))
                found = &key;
    }
    if (!found)
        return false;

    const QString deck = m_currentSelectedDeck.value_or(state->selectedDeck());
    const QString via = byKeyCode ? QString() : QStringLiteral(" via characters");
    const QString letter = QStringLiteral("Alt+") + QLatin1Char(found->letter);
    // A type this deck cannot use is only logged, but the key still counts as handled.
    if (state->availableCardTypes(deck).contains(found->cardType)) {
        // Ties the deferred switch to the card shown at the press; if that view model is destroyed
        // first, nothing happens.
        QPointer<OverlayViewModel> viewModel = m_viewModel;
        const QString type = found->cardType;
        QTimer::singleShot(0, this, [viewModel, type] {
            if (viewModel)
                viewModel->setCardType(type);
        });
        logLine(QStringLiteral("⌨️ %1 detected%2 - switching to %3").arg(letter, via, type));
    } else {
        logLine(QStringLiteral("⚠️ %1 ignored%2 - %3 not available for deck '%4'").arg(letter, via, found->cardType, deck));
    }
    return true;
}

} // namespace cardora
