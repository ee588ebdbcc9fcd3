#pragma once

#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace cardora {

class Accessibility;
class SyntheticKeys;

// Reads the text selected in the frontmost application, through the
// accessibility layer or, for applications known to need it, through a
// scripted copy to the clipboard. Exactly one method is tried per capture.
class TextCaptureService : public QObject {
    Q_OBJECT
public:
    enum class Route { Microsoft, ClipboardList, Accessibility };

    static constexpr int maximumReads = 10;
    static constexpr int readPauseMs = 10;
    static constexpr int pollingLimitMs = 300;
    static constexpr int restoreDelayMs = 1000;
    static constexpr int keyPressMs = 50;

    // The waits of the clipboard method; tests shorten them.
    struct Delays {
        int restoreMs = restoreDelayMs;  // from the capture to the restore
        int keyPressMs = TextCaptureService::keyPressMs; // between copy key down and up
    };

    explicit TextCaptureService(QObject* parent = nullptr);
    TextCaptureService(Accessibility& accessibility, Workspace& workspace, Pasteboard& pasteboard,
                       SyntheticKeys& keys, QObject* parent = nullptr);
    ~TextCaptureService() override;

    std::optional<QString> getSelectedText();
    std::optional<QString> getSelectedTextViaAccessibility();
    std::optional<QString> getSelectedTextViaClipboard();
    void setDelays(const Delays& delays) { m_delays = delays; }
    void simulateCopyKeystroke();
    void simulateCopyViaAppleScript();

    static QString axErrorName(int code);
    static Route routeFor(const std::optional<RunningApplication>& application);

    static const QSet<QString>& microsoftBundleIdentifiers();
    static const QSet<QString>& microsoftAppNames();
    static const QStringList& clipboardOnlyAppNames();
    // X11 window classes of the listed applications, to the names above.
    static const QHash<QString, QString>& linuxWindowClasses();

private:
    struct PendingRestore;
    bool stillHoldsWhatCaptureLeft(const PendingRestore& restore);
    void restoreClipboard(const std::shared_ptr<PendingRestore>& restore);

    Accessibility& m_accessibility;
    Workspace& m_workspace;
    Pasteboard& m_pasteboard;
    SyntheticKeys& m_keys;
    std::shared_ptr<PendingRestore> m_pendingRestore;
    bool m_clipboardCaptureRunning = false;
    Delays m_delays;
};

} // namespace cardora
