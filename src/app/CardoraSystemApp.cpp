#include "app/CardoraSystemApp.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/DisplayPlatform.h"
#include "app/SingleInstanceLock.h"
#include "app/StartRefusal.h"
#include "base/BuildConfig.h"
#include "base/KeptThreads.h"
#include "base/SpareDescriptor.h"
#include "base/ThreadRoom.h"
#include "capture/VisionOCRService.h"
#include "base/Log.h"
#include "base/Worker.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/NetworkThreads.h"
#include "platform/QuitSignals.h"
#include "platform/x11/SessionThreads.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <optional>

namespace cardora {

int CardoraSystemApp::main(int argc, char* argv[])
{
    keepSpareDescriptor();
    // Before the application object: it loads the platform plugin.
    const QString platformNote = DisplayPlatform::apply();

    // Asked before anything is made: some of what the start makes cannot
    // tell a thread the system refused (the session bus waits for it for
    // ever, GLib ends the process), so a start is either made whole or not
    // begun. Where there is room for the display's own thread, the sentence
    // is shown as well.
    if (!roomForThreads(startThreads)) {
        if (roomForThreads(displayThreads)) {
            QApplication refusal(argc, argv);
            StartRefusal::end();
        }
        StartRefusal::end();
    }
    if (!makeSessionThreads())
        StartRefusal::end();

    // Made here and destroyed before the process ends, on every road: its
    // destructor hands a clipboard we own to the desktop's clipboard
    // manager, so what the user copied outlives us.
    std::optional<QApplication> app(std::in_place, argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cardora"));
    QApplication::setOrganizationName(QStringLiteral("CardoraSystem"));
    QApplication::setApplicationVersion(BuildConfig::version());
    QApplication::setQuitOnLastWindowClosed(false);
    if (!platformNote.isEmpty())
        logLine(platformNote);
    // Every pool something waits on keeps the threads it is made with, so
    // that at its user's limit of tasks a paint, a conversion or a read is
    // never left waiting for a thread the system will not make: Qt's, which
    // splits large image fills, conversions and scalings, ours, and the
    // recognizer's.
    const KeptThreads drawing = keepThreads(*QThreadPool::globalInstance(), drawingThreads);
    const KeptThreads working = keepThreads(workerThreads(), workerThreadCount);
    if (drawing.arrived < drawingThreads || working.arrived < workerThreadCount
        || !VisionOCRService::makeThreadAtStart() || !IsolatedPictureReader::makeThreadAtStart())
        StartRefusal::end();
    connectSessionBus();

    int code = 0;
    {
        // Tried before anything else is made: a copy that another running
        // one refuses reads no session (its refresh would spend the running
        // copy's token), reaches no server and writes none of the user's
        // files. Held until the services are gone.
        SingleInstanceLock instanceLock(SingleInstanceLock::defaultPath());
        // The one owner of the services, torn down after the event loop,
        // before the application object. The platform is chosen here, once.
        std::optional<AppServices> services;
        if (instanceLock.tryAcquire())
            services.emplace(X11Platform::choose(), AppServices::Endpoints::fromBuild());
        AppDelegate delegate(services ? AppEnvironment::system(*services, instanceLock)
                                      : AppEnvironment::withoutServices(instanceLock));
        if (services && !makeNetworkThreads(services->http()))
            StartRefusal::end(&instanceLock);
        if (services)
            services->attach(delegate);
        // A quit waits for no picture: the helpers still decoding go first.
        QObject::connect(&*app, &QCoreApplication::aboutToQuit, &*app, [] { IsolatedPictureReader::stopAll(); });
        QObject::connect(&*app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
        // A log-out or kill quits as the tray's Quit does.
        QuitSignals quitSignals;
        QObject::connect(&quitSignals, &QuitSignals::received, &delegate, &AppDelegate::quitOnSignal);
        // Launch once the event loop runs, as the desktop would tell us.
        QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
        code = QApplication::exec();
    }
    // Requests the services still had are ended by now; what they leave to
    // be deleted later goes before the application object does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The application object waits for Qt's pool, and what the worker pool
    // still does is the user's (a note's body, a picture's copy). A picture
    // still decoding there ends at once, its helper killed at aboutToQuit,
    // so that wait is short; work not over in time is left behind, with the
    // clipboard, rather than hang the quit.
    if (!QThreadPool::globalInstance()->waitForDone(poolWaitMs) || !workerThreads().waitForDone(poolWaitMs)) {
        logLine(QStringLiteral("⚠️ Work left running at quit: the clipboard is not handed over"));
        std::fflush(nullptr);
        std::_Exit(code);
    }
    app.reset();
    // A recognition still laying out its page holds what it uses, but runs
    // inside the module: the static destructors must not run under it.
    if (workLeftBehind.load()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace cardora
