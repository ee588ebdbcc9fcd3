#pragma once

#include "platform/KeyboardTap.h"

#include <QAbstractNativeEventFilter>
#include <QTimer>

#include <array>

namespace cardora {

// Ctrl+Alt+<physical A> grabbed on the root window, once for each
// combination of CapsLock and NumLock, and read from Qt's xcb event stream.
// Enabled means every grab is held and the connection is healthy.
class X11KeyboardTap final : public KeyboardTap, public QAbstractNativeEventFilter {
public:
    // Nothing when no grab at all was granted.
    static std::unique_ptr<X11KeyboardTap> create(Callback callback);
    ~X11KeyboardTap() override;

    bool isEnabled() const override;
    void setEnabled(bool enabled) override;
    void invalidate() override;

    quint32 chordKeyCode() const override { return m_keyCode; }
    int heldGrabs() const;
    // The key code of the physical A key on the server now.
    static quint32 currentChordKeyCode();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    explicit X11KeyboardTap(Callback callback);
    void grab();
    void ungrab();
    std::array<quint32, 4> variants() const;
    bool matchesMapping() const;
    void pollChordRelease();

    // How often a held chord key is checked for its release.
    static constexpr int releasePollMs = 20;

    Callback m_callback;
    quint32 m_keyCode;
    quint32 m_numLockMask;
    quint8 m_xkbFirstEvent;
    std::array<bool, 4> m_held{};
    bool m_valid = true;
    bool m_filterInstalled = false;
    // The chord key is down since a reported press; repeats are not reported.
    bool m_chordHeld = false;
    quint32 m_lastReleaseTime = 0;
    QTimer m_releasePoll;
};

} // namespace cardora
