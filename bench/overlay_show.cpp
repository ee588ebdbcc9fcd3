// Time from showOverlay to the panel's first paint, and the resident memory
// after 500 show/hide cycles against after 10 (a card must not leak).
#include "BenchStats.h"
#include "IdleOverlayServices.h"

#include "controls/Animations.h"
#include "model/PreferencesManager.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayWindow.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <unistd.h>

using namespace cardora;

namespace {

// Notes the first paint of the editor of the current showing.
class PaintWatch : public QObject {
public:
    bool painted = false;
    // Returning false lets the event go on to the view, so the paint really happens. The flag is
    // set just before that, but main looks at it only after processEvents returns, so the painting
    // is within the measured time.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// The second field of statm is the resident size in pages: 25600 pages of 4096 bytes are 100 MB.
// Gives 0 when the file can't be read.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // At least 20 cycles, so the reading after the tenth is always taken and more cycles follow
    // it.
    const int runs = argc > 1 ? std::max(20, atoi(argv[1])) : 500;
    Animations::setInstant(true);
    // Settings and data live in a temporary folder, so the user's own are left alone. Declared
    // first, it outlives the objects that use it.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    PreferencesManager preferences(folder.filePath(QStringLiteral("data")), defaults);
    test::IdleOverlayCoordinator coordinator;
    test::IdleOverlayWorkflows workflows;
    OverlayWindow window(OverlayWindow::Services{preferences, coordinator, workflows, nullptr, nullptr});
    const QStringList decks{QStringLiteral("Default"), QStringLiteral("Languages::German"), QStringLiteral("Science")};
    const QString text = QStringLiteral("The mitochondria is the powerhouse of the cell.");

    QList<double> timings;
    double afterTen = 0;
    for (int run = 0; run < runs; ++run) {
        // A new watch for each cycle starts unpainted, and its destruction takes it off the view,
        // so filters don't pile up.
        PaintWatch watch;
        QElapsedTimer clock;
        clock.start();
        window.showOverlay(text, decks);
        window.contentView()->installEventFilter(&watch);
        // A panel that does not paint is given up after 2 s and enters the timings with about that
        // value.
        while (!watch.painted && clock.elapsed() < 2000)
            QApplication::processEvents();
        timings << double(clock.nsecsElapsed()) / 1e6;
        window.hideOverlay();
        QApplication::processEvents();
        // Without a running event loop, processEvents leaves deleteLater objects alive. They are
        // deleted here, or they would count as growth.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run + 1 == 10)
            afterTen = residentMegabytes();
    }
    printTimings("overlay show to first paint", timings);
    std::sort(timings.begin(), timings.end());
    // The smallest value that at least 95 % of the cycles do not exceed: with 500 cycles the
    // 475th, index 474.
    std::printf("overlay show to first paint: p95=%.2f ms (goal <= 30 ms)\n",
                timings.at(qsizetype(std::ceil(double(timings.size()) * 0.95)) - 1));
    const double afterAll = residentMegabytes();
    std::printf("overlay resident memory: after 10 cycles=%.1f MB after %d cycles=%.1f MB growth=%.2f MB (goal <= 2 MB)\n",
                afterTen, runs, afterAll, afterAll - afterTen);
    return 0;
}
