/*
 * Keeps, for each process, the object that last announced focus on the accessibility bus, and
 * reads an object's selected text on request. start() looks up the bus, connects and subscribes;
 * focus events then reach onStateChanged(), which files the object under its process, first asking
 * the bus for the process id if the service is not known yet. selectionOf() uses the same
 * connection and answers Unavailable without it. Method calls are awaited, so the tracker can be
 * destroyed during a wait; coroutines that go on to use members hold a QPointer and check it
 * afterwards.
 */
#include "platform/x11/AtspiFocusTracker.h"

#include "base/DetachedTask.h"
#include "base/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <QCoroSignal>

#include <memory>

namespace cardora {

namespace {
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
// Starting the accessibility bus may take its launcher a moment.
constexpr int busLookupTimeoutMs = 10000;

// The reply is returned whether it is an answer or an error, time-out included; callers test it
// with isError().
QCoro::Task<QDBusMessage> callAsync(QDBusConnection bus, QDBusMessage call, int timeoutMs)
{
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(call, timeoutMs));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    co_return watcher->reply();
}

bool isError(const QDBusMessage& reply) { return reply.type() != QDBusMessage::ReplyMessage; }

// An object that is there but has no text to offer, as opposed to one that
// is gone or does not answer.
bool lacksTextInterface(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")
           || name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}
} // namespace

AtspiFocusTracker::AtspiFocusTracker(QObject* parent)
    : QObject(parent)
{
}

AtspiFocusTracker::~AtspiFocusTracker()
{
    // Drops Qt's own hold on the named connection, which would otherwise outlive this object.
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_bus->name());
}

void AtspiFocusTracker::start()
{
    if (m_started)
        return;
    m_started = true;
    startDetached(connectToBus(), QStringLiteral("Accessibility bus"));
}

QCoro::Task<void> AtspiFocusTracker::connectToBus()
{
    QPointer self(this);
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        co_return;
    const QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusMessage address = co_await callAsync(session, lookup, busLookupTimeoutMs);
    if (!self)
        co_return;
    if (isError(address) || address.arguments().isEmpty()) {
        logLine(QStringLiteral("⚠️ No accessibility bus: ") + address.errorMessage());
        co_return;
    }
    // The address of this object makes the name its own, so two trackers do not share or close
    // each other's connection.
    const QString name = QStringLiteral("cardora-a11y-%1").arg(quintptr(this), 0, 16);
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().constFirst().toString(), name);
    if (!bus.isConnected()) {
        logLine(QStringLiteral("⚠️ Could not connect to the accessibility bus: ") + bus.lastError().message());
        QDBusConnection::disconnectFromBus(name);
        co_return;
    }
    m_bus = bus;
    // Empty service and path match any sender and object, so one subscription covers the
    // applications that start later too.
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"),
                this, SLOT(onStateChanged(QDBusMessage)));

    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                QStringLiteral("TextSelectionChanged"), this, SLOT(onTextSelectionChanged(QDBusMessage)));

    // Toolkits send only the events someone registered for. Selection
    // changes tell which of an answer and the PRIMARY selection is newer.
    const QStringList events{QStringLiteral("object:state-changed:focused"),
                             QStringLiteral("object:text-selection-changed")};
    for (const QString& event : events) {
        QDBusMessage registration = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        registration << event << QStringList() << QString();
        const QDBusMessage registered = co_await callAsync(bus, registration, busLookupTimeoutMs);
        if (!self)
            co_return;
        // A refused registration is only logged; the other event may still work, and listening()
        // becomes true either way.
        if (isError(registered))
            logLine(QStringLiteral("⚠️ Accessibility events not registered (%1): %2").arg(event, registered.errorMessage()));
    }
    m_listening = true;
    emit listeningChanged();
}

void AtspiFocusTracker::onStateChanged(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    // The first argument names the state, the second is 1 when it is gained. Losing focus is
    // ignored, so the last focused object stays on record.
    if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused") || args.at(1).toInt() != 1)
        return;
    const ObjectRef object{message.service(), message.path()};
    if (const auto known = m_processOfService.constFind(object.service); known != m_processOfService.constEnd()) {
        record(*known, object);
        return;
    }
    // Must be read before the insert below. If a service focuses /a and then /b while its process
    // is being asked for, /b replaces /a, no second query starts, and the reply records /b.
    const bool asking = m_waitingForProcess.contains(object.service);
    m_waitingForProcess.insert(object.service, object.path);
    if (!asking)
        startDetached(learnProcessOf(object.service), QStringLiteral("Accessibility focus"));
}

void AtspiFocusTracker::onTextSelectionChanged(const QDBusMessage& message)
{
    // A process not known yet announces its focus first; that is recorded.
    if (const auto known = m_processOfService.constFind(message.service()); known != m_processOfService.constEnd())
        emit activityRecorded(*known);
}

// The service is taken by value: it is used again after the wait.
QCoro::Task<void> AtspiFocusTracker::learnProcessOf(QString service)
{
    QPointer self(this);
    if (!m_bus)
        co_return;
    QDBusMessage query = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    query << service;
    const QDBusMessage reply = co_await callAsync(*m_bus, query, busLookupTimeoutMs);
    if (!self)
        co_return;
    // Taken out before the reply is checked, so after a failure the next focus event asks again.
    const QString path = m_waitingForProcess.take(service);
    if (isError(reply) || reply.arguments().isEmpty())
        co_return;
    const qint64 pid = qint64(reply.arguments().constFirst().toUInt());
    m_processOfService.insert(service, pid);
    if (!path.isEmpty())
        record(pid, ObjectRef{service, path});
}

void AtspiFocusTracker::record(qint64 processIdentifier, const ObjectRef& object)
{
    m_focused.insert(processIdentifier, object);
    emit activityRecorded(processIdentifier);
}

std::optional<AtspiFocusTracker::ObjectRef> AtspiFocusTracker::focusedObject(qint64 processIdentifier) const
{
    const auto found = m_focused.constFind(processIdentifier);
    if (found == m_focused.constEnd())
        return std::nullopt;
    return *found;
}

// One call counts the selections, then up to two more fetch each: with two selections that is five
// calls, so the whole may take five times timeoutMs. No member is used after the first wait.
QCoro::Task<AtspiFocusTracker::Answer> AtspiFocusTracker::selectionOf(ObjectRef object, int timeoutMs)
{
    Answer answer;
    if (!m_bus)
        co_return answer;
    const QDBusConnection bus = *m_bus; // a handle: valid also if the tracker goes
    const QDBusMessage countCall =
        QDBusMessage::createMethodCall(object.service, object.path, textInterface, QStringLiteral("GetNSelections"));
    const QDBusMessage count = co_await callAsync(bus, countCall, timeoutMs);
    if (isError(count) || count.arguments().isEmpty()) {
        // An error other than a missing method or interface, or a reply without arguments, counts
        // as no answer.
        answer.outcome = lacksTextInterface(count) ? Outcome::NotText : Outcome::Unavailable;
        co_return answer;
    }
    QStringList pieces;
    const int selections = count.arguments().constFirst().toInt();
    for (int i = 0; i < selections; ++i) {
        QDBusMessage rangeCall =
            QDBusMessage::createMethodCall(object.service, object.path, textInterface, QStringLiteral("GetSelection"));
        rangeCall << i;
        const QDBusMessage range = co_await callAsync(bus, rangeCall, timeoutMs);
        // The outcome is still Unavailable here, so a failure midway gives up the pieces already
        // read rather than passing on part of the selection.
        if (isError(range) || range.arguments().size() < 2)
            co_return answer;
        const int start = range.arguments().at(0).toInt();
        const int end = range.arguments().at(1).toInt();
        // An empty range adds no piece, so it leaves no blank line in the joined text.
        if (end <= start)
            continue;
        QDBusMessage textCall =
            QDBusMessage::createMethodCall(object.service, object.path, textInterface, QStringLiteral("GetText"));
        textCall << start << end;
        const QDBusMessage text = co_await callAsync(bus, textCall, timeoutMs);
        if (isError(text) || text.arguments().isEmpty())
            co_return answer;
        pieces.append(text.arguments().constFirst().toString());
    }
    // Reached with no selections as well: answered, with empty text.
    answer.outcome = Outcome::Answered;
    answer.text = pieces.join(u'\n');
    co_return answer;
}

} // namespace cardora
