#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

class QObject;
class QThreadPool;

namespace cardora {

// What a lookup of a host name gave.
struct LookupAnswer {
    enum class Outcome {
        found,
        notFound, // the name has no address, or the resolver failed
        timedOut, // no answer within the time the asker gave
    };
    Outcome outcome = Outcome::found;
    QString description; // Qt's words for a failure
};

// Host-name lookups on threads of ours that never expire. Qt looks a name
// up on a pool of its own whose threads expire after 30 s idle: at its
// user's limit of tasks the thread for the next lookup is never made, that
// lookup never ends, the lookups of that name queue behind it, and the
// application object waits for it at the quit. A name looked up here is
// put into Qt's lookup cache (for a minute), so the request's own lookups
// a moment later are answered from it and Qt's pool is never asked.
//
// One lookup of a name runs at a time and every asker of that name waits
// for it, each within its own limit; one that never ends (a resolver that
// hangs) is joined for a while only, so that it holds the name not for
// good. All calls on the GUI thread.
class HostLookup {
public:
    // Two: one name whose server does not answer leaves another to go on.
    static constexpr int threadCount = 2;
    // A lookup running this long is not joined: the next asker starts its own.
    static constexpr int joinLimitMs = 30'000;
    // How often Qt's cache entry for a name is renewed while a request to
    // it lives (Qt keeps one for 60 s): a connection that its request opens
    // late (queued behind others) or opens again still finds it.
    static constexpr int renewalMs = 30'000;

    using Done = std::function<void(const LookupAnswer&)>;

    // The pool lookups run on, never destroyed: a lookup may still run at
    // the quit, which waits for none. makeNetworkThreads keeps its threads
    // from cardora's start.
    static QThreadPool& threads();

    // Whether Qt needs no lookup for the host (an address, or no host).
    static bool isAddress(const QString& host);

    // Looks host up. Done is called once, on the GUI thread, unless context
    // is destroyed first: at once for an address, with timedOut when the
    // lookup has not ended within timeoutMs.
    static void lookUp(const QString& host, int timeoutMs, QObject* context, Done done);
    // The same, awaited; it ends as timedOut at once when owner (if any) is
    // destroyed meanwhile.
    static QCoro::Task<LookupAnswer> lookUp(QString host, int timeoutMs, QObject* owner = nullptr);

    // Renews Qt's cache entry for the host every renewalMs for as long as
    // context lives; the host it asks for may change (a redirect).
    static void keepFresh(std::function<QString()> host, QObject* context);

    // Called once the quit has begun: lookups not yet started are not run
    // (Qt's lookup cache goes with the application object).
    static void stop();
};

} // namespace cardora
