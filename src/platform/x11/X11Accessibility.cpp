#include "platform/x11/X11Accessibility.h"

#include "platform/x11/X11Connection.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <cstdlib>

#undef signals
#include <atspi/atspi.h>

namespace cardora {

namespace {
// A query must not hold up the hot key for long when an application hangs.
constexpr int atspiCallTimeoutMs = 250;
constexpr int searchBudgetMs = 400;
constexpr int searchNodeBudget = 4000;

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

bool atspiReady()
{
    static const bool ready = [] {
        const int status = atspi_init(); // 0: started, 1: already running
        if (status > 1)
            return false;
        atspi_set_timeout(atspiCallTimeoutMs, 2 * atspiCallTimeoutMs);
        return true;
    }();
    return ready;
}

struct Search {
    QElapsedTimer clock;
    int nodes = 0;
    bool exhausted() const { return nodes > searchNodeBudget || clock.elapsed() > searchBudgetMs; }
};

// AT-SPI reports a failed call through a GError: it is freed here and the
// call counts as answered with nothing.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

// The child, or null when the call failed.
AtspiAccessible* childAt(AtspiAccessible* node, int index)
{
    GError* error = nullptr;
    AtspiAccessible* child = atspi_accessible_get_child_at_index(node, index, &error);
    return failed(error) ? nullptr : child;
}

// The number of children, 0 when the call failed.
int childCount(AtspiAccessible* node)
{
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    return failed(error) ? 0 : count;
}

bool hasState(AtspiAccessible* node, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    if (!states)
        return false;
    const bool result = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return result;
}

// Depth-first search for the focused object, into active windows first.
AtspiAccessible* findFocused(AtspiAccessible* node, int depth, Search& search)
{
    if (search.exhausted())
        return nullptr;
    ++search.nodes;
    if (depth > 0 && hasState(node, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible*>(g_object_ref(node));
    if (depth > 0 && hasState(node, ATSPI_STATE_MANAGES_DESCENDANTS))
        return nullptr; // huge lists and tables: their items are not text fields
    const int count = childCount(node);
    for (int pass = 0; pass < (depth == 0 ? 2 : 1); ++pass) {
        for (int i = 0; i < count && !search.exhausted(); ++i) {
            AtspiAccessible* child = childAt(node, i);
            if (!child)
                continue;
            // The top level holds the windows: the active one first.
            const bool wanted = depth != 0 || (pass == 0) == hasState(child, ATSPI_STATE_ACTIVE);
            AtspiAccessible* found = wanted ? findFocused(child, depth + 1, search) : nullptr;
            g_object_unref(child);
            if (found)
                return found;
        }
    }
    return nullptr;
}
} // namespace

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

FocusedSelection X11Accessibility::focusedSelection(const RunningApplication& application)
{
    // Never an AT-SPI call to ourselves: we are busy here and could not answer.
    if (application.processIdentifier == QCoreApplication::applicationPid())
        return ownWidgetSelection();

    FocusedSelection result = atspiSelection(application.processIdentifier);
    if (result.selectedText && !result.selectedText->isEmpty())
        return result;
    if (auto primary = primarySelectionOf(application.processIdentifier); primary && !primary->isEmpty()) {
        if (result.elementError != axerror::success || result.attributeNamesError != axerror::success) {
            result.attributeNamesError = axerror::success;
            result.attributeNames = textAttributeNames();
        }
        result.elementError = axerror::success;
        result.selectedTextError = axerror::success;
        result.selectedText = primary;
    }
    return result;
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
    return result;
}

FocusedSelection X11Accessibility::atspiSelection(qint64 processIdentifier)
{
    FocusedSelection result;
    if (processIdentifier <= 0 || !atspiReady()) {
        result.elementError = processIdentifier <= 0 ? axerror::invalidUIElement : axerror::apiDisabled;
        return result;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) {
        result.elementError = axerror::apiDisabled;
        return result;
    }
    GError* error = nullptr;
    AtspiAccessible* application = nullptr;
    const int count = childCount(desktop);
    for (int i = 0; i < count && !application; ++i) {
        AtspiAccessible* child = childAt(desktop, i);
        if (!child)
            continue;
        const guint pid = atspi_accessible_get_process_id(child, &error);
        if (!failed(error) && qint64(pid) == processIdentifier) {
            application = child;
            continue;
        }
        g_object_unref(child);
    }
    g_object_unref(desktop);
    if (!application) {
        result.elementError = axerror::noValue;
        return result;
    }

    Search search;
    search.clock.start();
    AtspiAccessible* focused = findFocused(application, 0, search);
    g_object_unref(application);
    if (!focused) {
        result.elementError = search.exhausted() ? axerror::cannotComplete : axerror::noValue;
        return result;
    }

    AtspiText* text = atspi_accessible_get_text_iface(focused);
    g_object_unref(focused);
    if (!text) {
        result.attributeNames = plainAttributeNames();
        result.selectedTextError = axerror::attributeUnsupported;
        return result;
    }
    result.attributeNames = textAttributeNames();
    const int selections = atspi_text_get_n_selections(text, &error);
    if (failed(error)) {
        g_object_unref(text);
        result.selectedTextError = axerror::cannotComplete;
        return result;
    }
    QStringList pieces;
    for (int i = 0; i < selections; ++i) {
        AtspiRange* range = atspi_text_get_selection(text, i, &error);
        if (failed(error) || !range)
            continue;
        if (range->end_offset > range->start_offset) {
            gchar* chunk = atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
            if (!failed(error) && chunk)
                pieces.append(QString::fromUtf8(chunk));
            g_free(chunk);
        }
        g_free(range);
    }
    g_object_unref(text);
    if (!pieces.isEmpty())
        result.selectedText = pieces.join(u'\n');
    return result;
}

std::optional<QString> X11Accessibility::primarySelectionOf(qint64 processIdentifier)
{
    xcb_connection_t* c = x11::connection();
    if (!c || processIdentifier <= 0)
        return std::nullopt;
    auto* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, XCB_ATOM_PRIMARY), nullptr);
    if (!reply)
        return std::nullopt;
    const xcb_window_t owner = reply->owner;
    std::free(reply);
    if (owner == XCB_NONE)
        return std::nullopt;
    // A selection left over in another application is not what the user
    // means when they press the hot key here.
    if (x11::processOfWindow(owner) != processIdentifier)
        return std::nullopt;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Selection);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace cardora
