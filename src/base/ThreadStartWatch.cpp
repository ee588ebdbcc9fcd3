#include "base/ThreadStartWatch.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace cardora {

namespace {

// The watch on this thread, if one lives.
thread_local ThreadStartWatch* watched = nullptr;

// The handler there was before ours. Ours is installed once for the
// process and never again, so that a chain never comes back to itself.
std::atomic<QtMessageHandler> passedOn{nullptr};

// While any watch lives, the default category's warnings and criticals
// are forced on, and the user's own levels are kept here. Changed under
// the mutex, read by the handler without it: a watch begins by keeping
// the user's levels, then counting itself, then forcing; the last ends by
// putting the levels back before it stops counting. A message let through
// by the force is so judged by the user's levels whenever it arrives.
std::mutex forcing;
std::atomic<int> watches{0};
std::atomic<bool> userWarnings{true};
std::atomic<bool> userCriticals{true};

// Forcing does not make a message fatal that was not: Qt counts
// QT_FATAL_WARNINGS and QT_FATAL_CRITICALS whatever the category lets
// through, so with either set a refused thread ends the process as before.
constexpr QtMsgType forcedTypes[] = {QtWarningMsg, QtCriticalMsg};

bool forced(QtMsgType type)
{
    return type == QtWarningMsg || type == QtCriticalMsg;
}

bool ofDefaultCategory(const QMessageLogContext& context)
{
    // A message with no category is the default category's (Qt's own
    // qErrnoWarning, the one a refused thread writes).
    return !context.category || std::strcmp(context.category, "default") == 0;
}

bool userLets(QtMsgType type)
{
    if (watches.load() == 0) {
        // Nothing forced: the category's levels are the user's own.
        const QLoggingCategory* category = QLoggingCategory::defaultCategory();
        return !category || category->isEnabled(type);
    }
    return (type == QtWarningMsg ? userWarnings : userCriticals).load();
}

void seeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (forced(type) && watched)
        watched->hear();
    if (forced(type) && ofDefaultCategory(context) && !userLets(type))
        return;
    QtMessageHandler next = passedOn.load();
    // Only in the instant between installing ours and keeping the one
    // before, on the thread that installs it.
    while (!next) {
        std::this_thread::yield();
        next = passedOn.load();
    }
    next(type, context, message);
}

} // namespace

void ThreadStartWatch::hear()
{
    m_refused = true;
    if (m_heard)
        m_heard();
}

ThreadStartWatch::ThreadStartWatch(std::function<void()> heard)
    : m_heard(std::move(heard)), m_outer(watched)
{
    static std::once_flag installed;
    // Qt gives its own default handler back when none was installed.
    std::call_once(installed, [] { passedOn.store(qInstallMessageHandler(seeMessage)); });
    watched = this;
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    if (!category)
        return;
    const std::lock_guard lock(forcing);
    if (watches.load() == 0) {
        userWarnings.store(category->isEnabled(QtWarningMsg));
        userCriticals.store(category->isEnabled(QtCriticalMsg));
    }
    watches.fetch_add(1);
    for (const QtMsgType type : forcedTypes)
        category->setEnabled(type, true);
}

ThreadStartWatch::~ThreadStartWatch()
{
    watched = m_outer;
    if (m_outer && m_refused)
        m_outer->m_refused = true;
    QLoggingCategory* category = QLoggingCategory::defaultCategory();
    if (!category)
        return;
    const std::lock_guard lock(forcing);
    if (watches.load() == 1) {
        // Rules applied meanwhile (setFilterRules on another thread) set
        // the levels anew: theirs stand.
        const bool stillForced = category->isEnabled(QtWarningMsg) && category->isEnabled(QtCriticalMsg);
        if (stillForced) {
            category->setEnabled(QtWarningMsg, userWarnings.load());
            category->setEnabled(QtCriticalMsg, userCriticals.load());
        }
    }
    watches.fetch_sub(1);
}

} // namespace cardora
