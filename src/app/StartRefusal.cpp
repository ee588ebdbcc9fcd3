/*
 * Logs the refusal, lets go of the lock, shows a message box if a QApplication exists, and ends
 * the process.
 */
#include "app/StartRefusal.h"

#include "app/SingleInstanceLock.h"
#include "base/Log.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace cardora {

void StartRefusal::end(SingleInstanceLock* lock)
{
    logLine(line);
    // _Exit flushes no streams and runs no destructors, so output is flushed by hand and the lock
    // released explicitly.
    std::fflush(nullptr);
    if (lock)
        lock->release();
    // A user who started it from the menu sees no terminal.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::Critical, title, title, QMessageBox::Ok);
        box.setInformativeText(sentence);
        QObject::connect(&box, &QMessageBox::finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        box.show();
        box.raise();
        box.activateWindow();
        // This event loop exists only for the box; closing it queues quit, which ends the loop.
        QApplication::exec();
        std::fflush(nullptr);
    }
    std::_Exit(1);
}

} // namespace cardora
