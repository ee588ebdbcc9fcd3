#include "platform/UrlOpener.h"

namespace cardora {

UrlOpener::~UrlOpener() = default;

} // namespace cardora
