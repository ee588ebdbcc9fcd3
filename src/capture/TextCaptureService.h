#pragma once

#include "capture/CaptureClock.h"
#include "capture/CaptureTurns.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

#include <QCoroTask>

namespace cardora {

class Accessibility;
class SyntheticKeys;

// Reads the text selected in the frontmost application, through the
// accessibility layer or, for applications known to need it, through a
// scripted copy to the clipboard. Exactly one method is tried per capture.
// The text it returns holds no control characters but tab and line breaks.
class TextCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Route { Microsoft, ClipboardList, Accessibility };

    static constexpr int maximumReads = 10;
    static constexpr int readPauseMs = 10;
    static constexpr int pollingLimitMs = 300;
    static constexpr int restoreDelayMs = 1000;
    static constexpr int keyPressMs = 50;

    TextCaptureService(Accessibility& accessibility, Workspace& workspace, Pasteboard& pasteboard,
                       SyntheticKeys& keys, QObject* parent = nullptr);
    ~TextCaptureService() override;

    // Tests drive the waits by hand; the clock must outlive the service.
    void setClock(CaptureClock& clock) { m_clock = &clock; }

    // Each resolves to nothing when the service is destroyed meanwhile.
    // Clipboard captures run one at a time: one started while another
    // runs waits for it, so that each sees the clipboard the other left.
    QCoro::Task<std::optional<QString>> getSelectedText();
    QCoro::Task<std::optional<QString>> getSelectedTextViaAccessibility();
    QCoro::Task<std::optional<QString>> getSelectedTextViaClipboard();
    QCoro::Task<void> simulateCopyKeystroke();
    void simulateCopyViaAppleScript();
    // A capture's clipboard restore is waiting for its time.
    bool hasPendingRestore() const { return m_pendingRestore != nullptr; }

    static QString axErrorName(int code);
    static Route routeFor(const std::optional<RunningApplication>& application);

    static const QSet<QString>& microsoftBundleIdentifiers();
    static const QSet<QString>& microsoftAppNames();
    static const QStringList& clipboardOnlyAppNames();
    // X11 window classes of the listed applications, to the names above.
    static const QHash<QString, QString>& linuxWindowClasses();

private:
    struct PendingRestore;
    QCoro::Task<std::optional<QString>> clipboardCapture();
    QCoro::Task<bool> stillHoldsWhatCaptureLeft(std::shared_ptr<PendingRestore> restore);
    QCoro::Task<void> restoreClipboard(std::shared_ptr<PendingRestore> restore);
    QCoro::Task<void> restoreLater(std::shared_ptr<PendingRestore> restore);

    Accessibility& m_accessibility;
    Workspace& m_workspace;
    Pasteboard& m_pasteboard;
    SyntheticKeys& m_keys;
    CaptureClock m_steadyClock;
    CaptureClock* m_clock = &m_steadyClock;
    std::shared_ptr<PendingRestore> m_pendingRestore;
    std::shared_ptr<CaptureTurns> m_turns = std::make_shared<CaptureTurns>();
};

} // namespace cardora
