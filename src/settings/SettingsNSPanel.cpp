#include "settings/SettingsNSPanel.h"

#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "controls/ScreenPlacement.h"
#include "controls/Theme.h"
#include "model/PreferencesManager.h"
#include "settings/SettingsView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace cardora {

namespace {

bool isControlOrText(const QWidget* widget)
{
    // Labels count: a press on text never moves the window. Scroll areas
    // themselves do not (their empty viewport is background).
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
           || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
           || qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QLabel*>(widget)
           || (qobject_cast<const QAbstractScrollArea*>(widget) && widget->inherits("QTextEdit"))
           || widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractItemView");
}

} // namespace

SettingsNSPanel::SettingsNSPanel(PreferencesManager& preferences, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_preferences(preferences),
      // The preferences log the position they write.
      m_positionWrite([this] {
          m_preferences.setSettingsWindowPosition(QPointF(pos()));
          emit moveStored();
      })
{
    setObjectName(QStringLiteral("settingsPanel"));
    setWindowTitle(SettingsView::windowTitle);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(900, 800);
    m_leaving.setSingleShot(true);
    m_leaving.setInterval(leaveGraceMs);
    connect(&m_leaving, &QTimer::timeout, this, &SettingsNSPanel::left);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &SettingsNSPanel::applicationStateChanged);
}

SettingsNSPanel::~SettingsNSPanel()
{
    m_positionWrite.flush();
}

void SettingsNSPanel::setWindowActivation(std::shared_ptr<const WindowActivation> activation)
{
    m_drag.setWindowActivation(std::move(activation));
}

void SettingsNSPanel::restorePosition()
{
    const std::optional<QPointF> stored = m_preferences.settingsWindowPosition();
    std::optional<QPoint> origin;
    if (stored) {
        const QRect frame(stored->toPoint(), size());
        for (const QScreen* screen : QGuiApplication::screens()) {
            // Reachable: the title area of the window lies on some screen;
            // the whole window is then kept inside that screen.
            const QRect area = screen->availableGeometry();
            if (area.intersects(QRect(frame.topLeft(), QSize(frame.width(), 40)))) {
                origin = keptInside(frame, area);
                break;
            }
        }
    }
    // Restoring is no move of the user's: the file stays as it is.
    m_placedAt = origin ? *origin : centredPosition();
    move(*m_placedAt);
}

QPoint SettingsNSPanel::keptInside(const QRect& frame, const QRect& area)
{
    return placement::keptInside(frame, area);
}

QPoint SettingsNSPanel::centredPosition() const
{
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return pos();
    const QRect area = screen->availableGeometry();
    const QPoint centred(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    return keptInside(QRect(centred, size()), area);
}

void SettingsNSPanel::centre()
{
    move(centredPosition());
}

bool SettingsNSPanel::isBackgroundHit(const QPoint& position) const
{
    const QWidget* hit = childAt(position);
    for (const QWidget* widget = hit; widget && widget != this; widget = widget->parentWidget()) {
        if (isControlOrText(widget))
            return false;
    }
    return true;
}

bool SettingsNSPanel::isCloseShortcut(int key, Qt::KeyboardModifiers modifiers)
{
    return key == Qt::Key_Comma && modifiers.testFlag(Qt::ControlModifier);
}

void SettingsNSPanel::keyPressEvent(QKeyEvent* event)
{
    if (isCloseShortcut(event->key(), event->modifiers())) {
        logLine(texts::logSettingsCloseShortcut);
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsNSPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isBackgroundHit(event->position().toPoint())) {
        m_drag.press(event);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SettingsNSPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag.move(event)) {
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SettingsNSPanel::mouseReleaseEvent(QMouseEvent* event)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(event);
}

void SettingsNSPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    const QPoint origin = pos();
    if (m_placedAt && *m_placedAt == origin) {
        m_positionWrite.cancel();
        return;
    }
    m_placedAt.reset();
    m_positionWrite.changed();
}

void SettingsNSPanel::showEvent(QShowEvent* event)
{
    // Shown again, by the user or by its action's end: a later close is
    // the user's own.
    m_hiddenDuringAction = false;
    m_activeSinceShown = isActiveWindow();
    QWidget::showEvent(event);
}

void SettingsNSPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_activeSinceShown = true;
    QWidget::changeEvent(event);
}

void SettingsNSPanel::hideEvent(QHideEvent* event)
{
    // Hidden, it cannot be left; the count starts again once shown.
    m_leaving.stop();
    m_positionWrite.flush();
    QWidget::hideEvent(event);
}

void SettingsNSPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Without a compositor the translucent corners would show black: cut them.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void SettingsNSPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, Theme::windowBackground());
}

void SettingsNSPanel::applicationStateChanged(Qt::ApplicationState state)
{
    // Hidden while another program is active; it comes back, as it was,
    // only when the user asks for settings again. Opening the tray menu or
    // focusing the card editor also makes Cardora active, and neither is a
    // request for this window. Shown from the tray menu, the window is not
    // active yet when the menu closes and Cardora goes inactive: that is no
    // leaving, and the window stays.
    // Qt reports inactive when a focus-in did not follow a focus-out soon
    // enough; on a busy machine it often comes right after, and the window
    // would hide under the user's hands: only a lasting state counts.
    if (state == Qt::ApplicationActive)
        m_leaving.stop();
    else if (m_hidesOnDeactivate && isVisible() && m_activeSinceShown && !m_leaving.isActive())
        m_leaving.start();
}

void SettingsNSPanel::left()
{
    if (!m_hidesOnDeactivate || !isVisible())
        return;
    // Another program's window may belong to the action (a keyring's
    // password prompt): the window comes back when the action ends.
    m_hiddenDuringAction = m_actionRunning;
    hide();
}

void SettingsNSPanel::setUserActionRunning(bool running)
{
    m_actionRunning = running;
    if (running || !m_hiddenDuringAction)
        return;
    m_hiddenDuringAction = false;
    if (isVisible())
        return;
    show();
    raise();
    activateWindow();
}

} // namespace cardora
