#pragma once

#include "platform/BackendClient.h"

#include <QByteArray>

namespace cardora {

// The error a refused backend answer stands for: its code and message read
// from the body in whichever of the backend's forms it comes.
BackendError backendErrorFromBody(int status, const QByteArray& body);

} // namespace cardora
