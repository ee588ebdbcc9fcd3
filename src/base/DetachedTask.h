#pragma once

#include <QString>

#include <QCoroTask>

namespace cardora {

// Starts a task that nobody awaits. Whatever it throws is caught and logged
// as "❌ <label>: <reason>", so a background failure is never lost silently
// and never escapes into the event loop. The task must guard its own objects
// (QPointer checks after every co_await): starting it detached does not keep
// anything alive.
void startDetached(QCoro::Task<void> task, QString label);

} // namespace cardora
