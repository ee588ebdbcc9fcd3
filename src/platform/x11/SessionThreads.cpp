#include "platform/x11/SessionThreads.h"

#include <QDBusConnection>

// GIO names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <glib.h>

#include <atomic>

namespace cardora {

namespace {

// Pool threads kept idle for GLib's tasks: the keyring's calls, a bus
// connection's set-up. More than one call at a time queue behind them.
constexpr int parkedPoolThreads = 2;

struct Arrivals {
    GMutex mutex;
    GCond all;
    int arrived = 0;
};

void arrive(gpointer, gpointer data)
{
    auto* arrivals = static_cast<Arrivals*>(data);
    g_mutex_lock(&arrivals->mutex);
    ++arrivals->arrived;
    g_cond_broadcast(&arrivals->all);
    // Each holds its thread until all are made, so that every push makes
    // one more instead of reusing the first.
    while (arrivals->arrived < parkedPoolThreads)
        g_cond_wait(&arrivals->all, &arrivals->mutex);
    g_mutex_unlock(&arrivals->mutex);
}

} // namespace

bool makeSessionThreads()
{
    // Idle pool threads are never stopped, and as many as are made here
    // stay idle; a pool asks for a new thread only when none is idle.
    g_thread_pool_set_max_idle_time(0);
    g_thread_pool_set_max_unused_threads(parkedPoolThreads);
    Arrivals arrivals;
    g_mutex_init(&arrivals.mutex);
    g_cond_init(&arrivals.all);
    GError* error = nullptr;
    GThreadPool* pool = g_thread_pool_new(arrive, &arrivals, parkedPoolThreads, FALSE, &error);
    bool made = pool != nullptr;
    g_clear_error(&error);
    for (int i = 0; made && i < parkedPoolThreads; ++i) {
        // A refused thread is told here, where GLib does not end the process.
        made = g_thread_pool_push(pool, GINT_TO_POINTER(i + 1), &error);
        g_clear_error(&error);
    }
    if (!made) {
        // Those that came must not wait for the others for ever.
        g_mutex_lock(&arrivals.mutex);
        arrivals.arrived = parkedPoolThreads;
        g_cond_broadcast(&arrivals.all);
        g_mutex_unlock(&arrivals.mutex);
    }
    // Its threads go idle and are kept; with none made, nothing queued is
    // waited for.
    if (pool)
        g_thread_pool_free(pool, !made, TRUE);
    g_cond_clear(&arrivals.all);
    g_mutex_clear(&arrivals.mutex);
    if (!made)
        return false;

    // The session bus connection makes GLib's worker and bus threads; held
    // for the run, so the keyring's calls use it rather than set one up.
    static GDBusConnection* sessionBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    (void)sessionBus;
    g_clear_error(&error);
    return true;
}

void connectSessionBus()
{
    // Qt's bus connections all live on one thread of Qt's, made here.
    (void)QDBusConnection::sessionBus();
}

} // namespace cardora
