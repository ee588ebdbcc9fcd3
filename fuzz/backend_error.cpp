// The body of a refused backend answer (sign-in, refresh, table queries)
// turned into its error, for any status.
#include "FuzzSupport.h"

#include "platform/BackendErrorBody.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    for (int status : {0, 400, 401, 403, 404, 422, 429, 500})
        if (backendErrorFromBody(status, body).httpStatus() != status)
            std::abort();
    return 0;
}
