#include "platform/x11/X11KeyboardTap.h"

#include "platform/x11/X11Connection.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace cardora {

namespace {
constexpr quint32 chordModifiers = keys::ControlMask | keys::Mod1Mask;
constexpr quint32 numLockKeysym = 0xff7f; // XK_Num_Lock

// The modifier bit NumLock is mapped to on this server (Mod2 almost always).
quint32 findNumLockMask(xcb_connection_t* c)
{
    quint32 mask = keys::Mod2Mask;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return mask;
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, numLockKeysym);
    xcb_key_symbols_free(symbols);
    if (!numLock)
        return mask;
    if (auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t* n = numLock; code && *n; ++n)
                    if (*n == code)
                        mask = 1u << modifier;
            }
        }
        std::free(reply);
    }
    std::free(numLock);
    return mask;
}

bool isKeyboardMappingChange(const xcb_generic_event_t* event, quint8 xkbFirstEvent)
{
    const uint8_t type = event->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER;
    // Clients that use XKB, as Qt does, get its notices instead of the core
    // one; the second byte tells which: 0 a new keyboard, 1 a new mapping.
    constexpr uint8_t newKeyboardNotify = 0;
    constexpr uint8_t mapNotify = 1;
    const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
    return xkbFirstEvent && type == xkbFirstEvent && (xkbType == newKeyboardNotify || xkbType == mapNotify);
}
} // namespace

std::unique_ptr<X11KeyboardTap> X11KeyboardTap::create(Callback callback)
{
    if (!x11::available())
        return nullptr;
    std::unique_ptr<X11KeyboardTap> tap(new X11KeyboardTap(std::move(callback)));
    tap->grab();
    if (tap->heldGrabs() == 0) {
        tap->m_valid = false;
        return nullptr;
    }
    QCoreApplication::instance()->installNativeEventFilter(tap.get());
    tap->m_filterInstalled = true;
    return tap;
}

X11KeyboardTap::X11KeyboardTap(Callback callback)
    : m_callback(std::move(callback))
    , m_keyCode(currentChordKeyCode())
    , m_numLockMask(findNumLockMask(x11::connection()))
    , m_xkbFirstEvent(x11::xkbFirstEvent())
{
    m_releasePoll.setInterval(releasePollMs);
    QObject::connect(&m_releasePoll, &QTimer::timeout, [this] { pollChordRelease(); });
}

void X11KeyboardTap::pollChordRelease()
{
    xcb_connection_t* c = x11::connection();
    bool down = false;
    if (c) {
        if (auto* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
            down = (reply->keys[m_keyCode / 8] >> (m_keyCode % 8)) & 1;
            std::free(reply);
        }
    }
    if (!down) {
        m_chordHeld = false;
        m_releasePoll.stop();
    }
}

quint32 X11KeyboardTap::currentChordKeyCode()
{
    // By the key's name, not by the symbol 'a': the chord stays on the same
    // key whatever the layout, also on layouts without a Latin 'a'.
    return x11::keyCodeOfKeyName("AC01").value_or(keys::physicalAKeyCode);
}

bool X11KeyboardTap::matchesMapping() const
{
    return m_keyCode == currentChordKeyCode() && m_numLockMask == findNumLockMask(x11::connection());
}

X11KeyboardTap::~X11KeyboardTap()
{
    invalidate();
}

std::array<quint32, 4> X11KeyboardTap::variants() const
{
    return {chordModifiers, chordModifiers | keys::LockMask, chordModifiers | m_numLockMask,
            chordModifiers | keys::LockMask | m_numLockMask};
}

void X11KeyboardTap::grab()
{
    xcb_connection_t* c = x11::connection();
    if (!c)
        return;
    const quint32 root = x11::rootWindow();
    const auto mods = variants();
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (size_t i = 0; i < mods.size(); ++i)
        cookies[i] = xcb_grab_key_checked(c, 1, root, uint16_t(mods[i]), xcb_keycode_t(m_keyCode),
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // Checking every cookie waits for the server, so a chord another client
    // holds (BadAccess) is seen here instead of arriving later as a stray error.
    for (size_t i = 0; i < mods.size(); ++i) {
        xcb_generic_error_t* error = xcb_request_check(c, cookies[i]);
        m_held[i] = error == nullptr;
        std::free(error);
    }
}

void X11KeyboardTap::ungrab()
{
    xcb_connection_t* c = x11::connection();
    const auto mods = variants();
    for (size_t i = 0; i < mods.size(); ++i) {
        if (m_held[i] && c)
            xcb_ungrab_key(c, xcb_keycode_t(m_keyCode), x11::rootWindow(), uint16_t(mods[i]));
        m_held[i] = false;
    }
    if (c)
        xcb_flush(c);
}

int X11KeyboardTap::heldGrabs() const
{
    int n = 0;
    for (bool held : m_held)
        n += held ? 1 : 0;
    return n;
}

bool X11KeyboardTap::isEnabled() const
{
    xcb_connection_t* c = x11::connection();
    // Grabs made for an older keyboard mapping may sit on the wrong key or
    // miss the NumLock variants: the watchdog then grabs again.
    return m_valid && c && !xcb_connection_has_error(c) && heldGrabs() == int(m_held.size()) && matchesMapping();
}

void X11KeyboardTap::setEnabled(bool enabled)
{
    if (!m_valid)
        return;
    ungrab();
    if (enabled) {
        m_keyCode = currentChordKeyCode();
        m_numLockMask = findNumLockMask(x11::connection());
        grab();
    }
}

void X11KeyboardTap::invalidate()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    m_filterInstalled = false;
    if (m_valid)
        ungrab();
    m_valid = false;
    m_callback = nullptr;
    m_releasePoll.stop();
    m_chordHeld = false;
}

bool X11KeyboardTap::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_valid || eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (isKeyboardMappingChange(event, m_xkbFirstEvent)) {
        // The chord's key or the NumLock modifier may have moved.
        if (heldGrabs() > 0 && !matchesMapping())
            setEnabled(true);
        return false;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->event != x11::rootWindow() || key->detail != m_keyCode)
        return false;
    if (type == XCB_KEY_RELEASE) {
        // A repeat without detectable auto-repeat is a release and a press
        // of the same time.
        m_lastReleaseTime = key->time;
        m_chordHeld = false;
        m_releasePoll.stop();
        return true; // the release of a grabbed press is ours as well
    }
    // End the active grab the press started at once, so that the rest of
    // the user's typing and the copy keys we send reach the focused window.
    if (xcb_connection_t* c = x11::connection()) {
        xcb_ungrab_keyboard(c, key->time);
        xcb_flush(c);
    }
    // A held chord repeats: the server sends more presses, with or without
    // releases in between. Until the key is seen up again they are
    // swallowed unreported.
    if (m_chordHeld || (m_lastReleaseTime && key->time == m_lastReleaseTime)) {
        m_chordHeld = true;
        m_releasePoll.start();
        return true;
    }
    const Callback callback = m_callback;
    const bool taken = callback ? callback(KeyEvent{key->detail, key->state}) : false;
    if (taken) {
        m_chordHeld = true;
        m_releasePoll.start();
    }
    return taken;
}

} // namespace cardora
