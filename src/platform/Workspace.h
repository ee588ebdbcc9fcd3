#pragma once

#include <QString>

#include <optional>

namespace cardora {

// The application that owns the active window.
struct RunningApplication {
    std::optional<QString> localizedName;     // X11: the WM_CLASS class
    std::optional<QString> bundleIdentifier;  // X11: the WM_CLASS instance
    qint64 processIdentifier = -1;            // -1 when unknown
    quint32 window = 0;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class Workspace {
public:
    virtual ~Workspace();
    virtual std::optional<RunningApplication> frontmostApplication() = 0;
};

} // namespace cardora
