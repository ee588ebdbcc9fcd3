#pragma once

namespace cardora {

class HttpClient;

// Makes, at cardora's start, the threads the client's requests and their
// host-name lookups run on for the rest of the run. False when the system
// would not make one.
bool makeNetworkThreads(HttpClient& client);

} // namespace cardora
