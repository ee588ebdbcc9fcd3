#include "platform/x11/X11Accessibility.h"

#include "platform/x11/X11Connection.h"

#include "base/Log.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <cstdlib>

namespace cardora {

namespace {
QStringList textAttributeNames()
{
    return {QStringLiteral("AXRole"), QStringLiteral("AXFocused"), QStringLiteral("AXValue"),
            QStringLiteral("AXSelectedText"), QStringLiteral("AXSelectedTextRange"),
            QStringLiteral("AXNumberOfCharacters")};
}

QStringList plainAttributeNames()
{
    return {QStringLiteral("AXRole"), QStringLiteral("AXFocused")};
}

QString fromBlockText(QString text)
{
    text.replace(QChar::ParagraphSeparator, u'\n');
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Two answers for one selection can differ in line breaks and in the
// placeholders AT-SPI puts for embedded objects.
bool sameSelection(QString first, QString second)
{
    static const QRegularExpression ignored(QStringLiteral("[\\s\\x{FFFC}]"));
    return first.remove(ignored) == second.remove(ignored);
}

} // namespace

X11Accessibility::X11Accessibility()
{
    QObject::connect(&m_tracker, &AtspiFocusTracker::activityRecorded,
                     [this](qint64 processIdentifier) { m_lastActivity.insert(processIdentifier, ++m_sequence); });
    QObject::connect(&m_selections, &X11SelectionReader::ownerChanged, [this](const QByteArray&, quint32 owner) {
        if (owner != XCB_NONE)
            m_lastPrimaryClaim = ++m_sequence;
    });
    m_selections.watch(QByteArrayLiteral("PRIMARY"));
    m_tracker.start();
}

bool X11Accessibility::primaryIsNewer(qint64 processIdentifier) const
{
    return m_lastPrimaryClaim > m_lastActivity.value(processIdentifier, 0);
}

bool X11Accessibility::isTrusted()
{
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11::available() && x11::hasXTest();
}

bool X11Accessibility::requestTrust()
{
    // Toolkits expose their text to AT-SPI only while this flag is set.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(true));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.asyncCall(call);
    return isTrusted();
}

QCoro::Task<FocusedSelection> X11Accessibility::focusedSelection(RunningApplication application)
{
    // Never an AT-SPI call to ourselves: we are busy here and could not answer.
    if (application.processIdentifier == QCoreApplication::applicationPid())
        co_return ownWidgetSelection();

    const qint64 pid = application.processIdentifier;
    FocusedSelection result;
    result.elementError = axerror::noValue;
    if (const auto focused = m_tracker.focusedObject(pid)) {
        const quint64 askedAt = ++m_sequence;
        AtspiFocusTracker::Answer answer = co_await m_tracker.selectionOf(*focused, atspiCallTimeoutMs);
        // A change announced while we asked: the answer may be from before it.
        if (m_lastActivity.value(pid, 0) > askedAt)
            if (const auto now = m_tracker.focusedObject(pid))
                answer = co_await m_tracker.selectionOf(*now, atspiCallTimeoutMs);
        switch (answer.outcome) {
        case AtspiFocusTracker::Outcome::Answered:
            result.elementError = axerror::success;
            result.attributeNames = textAttributeNames();
            if (!answer.text.isEmpty())
                result.selectedText = fromBlockText(answer.text);
            break;
        case AtspiFocusTracker::Outcome::NotText:
            result.elementError = axerror::success;
            result.attributeNames = plainAttributeNames();
            result.selectedTextError = axerror::attributeUnsupported;
            break;
        case AtspiFocusTracker::Outcome::Unavailable:
            result.elementError = axerror::cannotComplete;
            break;
        }
    }
    if (result.selectedText && !result.selectedText->isEmpty()) {
        // The toolkits claim PRIMARY for each new selection: claimed since the
        // object last spoke, PRIMARY holds a selection the answer predates.
        if (!primaryIsNewer(pid))
            co_return result;
        const std::optional<QString> primary = co_await primarySelectionOf(pid);
        if (primary && !primary->isEmpty() && !sameSelection(*primary, *result.selectedText)) {
            logLine(QStringLiteral("⚠️ The focused object's selection is older than PRIMARY - using PRIMARY"));
            result.selectedText = primary;
        }
        co_return result;
    }
    // Gone, silent, or no selection there (a selection made just before the
    // hot key may not have reached AT-SPI yet): the selection the process
    // owns. This object lives as long as the app.
    const std::optional<QString> primary = co_await primarySelectionOf(pid);
    if (primary && !primary->isEmpty()) {
        result.elementError = axerror::success;
        result.attributeNamesError = axerror::success;
        result.attributeNames = textAttributeNames();
        result.selectedTextError = axerror::success;
        result.selectedText = primary;
    }
    co_return result;
}

FocusedSelection X11Accessibility::ownWidgetSelection()
{
    FocusedSelection result;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        result.elementError = axerror::noValue;
        return result;
    }
    result.attributeNames = textAttributeNames();
    if (auto* line = qobject_cast<QLineEdit*>(focus))
        result.selectedText = line->selectedText();
    else if (auto* text = qobject_cast<QTextEdit*>(focus))
        result.selectedText = fromBlockText(text->textCursor().selectedText());
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        result.selectedText = fromBlockText(plain->textCursor().selectedText());
    else if (auto* label = qobject_cast<QLabel*>(focus))
        result.selectedText = label->selectedText();
    else {
        result.attributeNames = plainAttributeNames();
        result.selectedTextError = axerror::attributeUnsupported;
    }
    if (result.selectedText && !result.selectedText->isEmpty())
        return result;
    // A selection in a widget that has not taken the focus (a selectable
    // label clicked in a window that is not active) is still the one we own.
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsSelection()) {
        const QString primary = clipboard->text(QClipboard::Selection);
        if (!primary.isEmpty()) {
            result.attributeNames = textAttributeNames();
            result.selectedTextError = axerror::success;
            result.selectedText = fromBlockText(primary);
        }
    }
    return result;
}

QCoro::Task<std::optional<QString>> X11Accessibility::primarySelectionOf(qint64 processIdentifier)
{
    if (processIdentifier <= 0)
        co_return std::nullopt;
    const QByteArray primary = QByteArrayLiteral("PRIMARY");
    const quint32 owner = m_selections.owner(primary);
    if (owner == XCB_NONE)
        co_return std::nullopt;
    // A selection left over in another application is not what the user
    // means when they press the hot key here.
    if (x11::processOfWindow(owner) != processIdentifier)
        co_return std::nullopt;
    // Asked on a connection of our own and awaited: Qt's clipboard would
    // wait for a hung owner with the event loop stopped.
    const QByteArray target = QByteArrayLiteral("UTF8_STRING");
    const X11SelectionReader::Answer answer = co_await m_selections.read(primary, target, primaryTimeoutMs);
    if (answer.data.isEmpty())
        co_return std::nullopt;
    co_return m_selections.text(answer);
}

} // namespace cardora
