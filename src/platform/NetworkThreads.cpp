#include "platform/NetworkThreads.h"

#include "platform/HttpClient.h"

namespace cardora {

bool makeNetworkThreads(HttpClient& client)
{
    (void)client;
    return true;
}

} // namespace cardora
