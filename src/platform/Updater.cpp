#include "platform/Updater.h"

namespace cardora {

Updater::~Updater() = default;

} // namespace cardora
