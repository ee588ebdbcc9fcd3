// A desktop's clipboard manager, as a panel runs one: it owns the
// CLIPBOARD_MANAGER selection, and a program that quits owning the clipboard
// asks it to SAVE_TARGETS. It then copies that program's TARGETS and each of
// its types, answers, and once the program is gone owns the clipboard itself
// and serves those copies. Prints "ready", "saved <types>" once it holds a
// copy, and "serving" once it owns the clipboard.
#include "TestRegistry.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// Flushes after each line, because output into a pipe is buffered in blocks and a waiting test
// would not see "ready" while the manager keeps running.
void say(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// xcb hands out replies allocated with malloc that the caller must free; this does so on every
// return path, and a null reply is left alone.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// One type of the clipboard as its owner delivered it. The target is what was asked for and the
// type is what came back, and they can differ. The format is the number of bits per item, needed
// later to turn bytes into an item count.
struct Copy {
    xcb_atom_t target;
    xcb_atom_t type;
    uint8_t format;
    QByteArray data;
};

// A state machine fed by the events of one X connection. Only one conversion is under way at a
// time, because every answer lands in the same property of the same window and a second one would
// overwrite the first.
class Manager {
public:
    Manager() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~Manager() { xcb_disconnect(m_connection); }

    int run()
    {
        // xcb_connect reports failure through this check and not by a null pointer, so it has to
        // come before the setup data is used.
        if (xcb_connection_has_error(m_connection))
            return 1;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
        m_manager = atom("CLIPBOARD_MANAGER");
        m_clipboard = atom("CLIPBOARD");
        m_targets = atom("TARGETS");
        m_saveTargets = atom("SAVE_TARGETS");
        m_incr = atom("INCR");
        m_landing = atom("CARDORA_TEST_MANAGER_COPY");
        // These targets are questions or commands rather than content. Asking for DELETE, for
        // example, would tell the owner to delete what it offers, and MULTIPLE needs a parameter
        // list.
        m_skipped = {m_targets, m_saveTargets, atom("MULTIPLE"), atom("TIMESTAMP"), atom("DELETE"), m_incr};
        xcb_set_selection_owner(m_connection, m_window, m_manager, XCB_CURRENT_TIME);
        // Taking a selection has no reply of its own, so asking for the owner afterwards shows
        // whether it worked.
        if (ownerOf(m_manager) != m_window)
            return 1;
        say("ready");
        for (;;) {
            // The server resets the owner to none when the owning program's connection closes. If
            // another program takes the clipboard first, the owner is not none and the copies are
            // not served.
            if (m_stage == Stage::waitingForOwnerToGo && ownerOf(m_clipboard) == XCB_NONE) {
                xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
                if (ownerOf(m_clipboard) == m_window) {
                    m_stage = Stage::serving;
                    say("serving");
                }
            }
            // Requests wait in xcb's buffer until flushed. The 50 ms limit on the poll is needed
            // because the owner's exit sends no event here, and because events read while waiting
            // for a reply sit in xcb's queue without making the descriptor readable.
            xcb_flush(m_connection);
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&fd, 1, 50);
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                handle(event);
                std::free(event);
            }
            if (xcb_connection_has_error(m_connection))
                return 0;
        }
    }

private:
    // m_saveRequest is still unanswered in askedForTargets and copying; m_copies is complete in
    // the two stages after them.
    enum class Stage { idle, askedForTargets, copying, waitingForOwnerToGo, serving };

    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_window_t ownerOf(xcb_atom_t selection)
    {
        Reply<xcb_get_selection_owner_reply_t> reply(
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &std::free);
        return reply ? reply->owner : xcb_window_t(XCB_NONE);
    }

    QByteArray atomName(xcb_atom_t atom)
    {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
        return reply ? QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()))
                     : QByteArray();
    }

    // What the owner wrote into our landing property, taken off it.
    std::optional<Copy> landed(xcb_atom_t target)
    {
        // The 1 deletes the property once it is read to its end, so the next answer starts clean.
        // The limit counts units of four bytes, so 16 * 1024 * 1024 allows 64 MiB. An absent
        // property comes back with type none.
        Reply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 1, m_window, m_landing, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                    16 * 1024 * 1024),
                                   nullptr),
            &std::free);
        // A copy in pieces (INCR) is more than a test's clipboard needs.
        if (!reply || reply->type == XCB_ATOM_NONE || reply->type == m_incr)
            return std::nullopt;
        const int length = xcb_get_property_value_length(reply.get());
        return Copy{target, reply->type, reply->format,
                    QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length)};
    }

    void ask(xcb_atom_t target)
    {
        // The answer comes later as a SelectionNotify event, which handle() matches to the current
        // stage.
        xcb_convert_selection(m_connection, m_window, m_clipboard, target, m_landing, XCB_CURRENT_TIME);
    }

    // Tells the requestor how its request ended: the property holding the data, or none for a
    // refusal. The other fields echo the request so that it can match the two.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property)
    {
        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request.time;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.property = property;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&answer));
    }

    // Runs once after the target list and once after each answer. With two targets wanted, the
    // first call asks for the first, the second for the other, and the third finds m_next at 2 and
    // finishes.
    void copyNext()
    {
        if (m_next < m_wanted.size()) {
            ask(m_wanted.at(m_next++));
            return;
        }
        QList<QByteArray> names;
        for (const Copy& copy : m_copies)
            names.append(atomName(copy.target));
        // Answered only after the last copy, since the program may quit as soon as it hears back.
        // With nothing copied the request is refused.
        notify(m_saveRequest, m_copies.isEmpty() ? xcb_atom_t(XCB_ATOM_NONE) : m_saveRequest.property);
        m_stage = m_copies.isEmpty() ? Stage::idle : Stage::waitingForOwnerToGo;
        if (!m_copies.isEmpty())
            say("saved " + names.join(' '));
    }

    void serve(const xcb_selection_request_event_t& request)
    {
        // Old clients may name no property; the convention is then to use the target atom as the
        // property.
        const xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == m_targets) {
            // TARGETS is in m_skipped and so never among the copies, yet it has to be offered too.
            QList<xcb_atom_t> offered{m_targets};
            for (const Copy& copy : m_copies)
                offered.append(copy.target);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(offered.size()), offered.constData());
            notify(request, property);
            return;
        }
        for (const Copy& copy : m_copies) {
            if (copy.target != request.target)
                continue;
            // The length is counted in items: 12 bytes of format 32 are 3 items, of format 8 they
            // are 12. The data must be in place before the notification, which prompts the
            // requestor to read it.
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, copy.type, copy.format,
                                uint32_t(copy.data.size() / (copy.format / 8)), copy.data.constData());
            notify(request, property);
            return;
        }
        notify(request, XCB_ATOM_NONE);
    }

    void handle(xcb_generic_event_t* event)
    {
        // The top bit marks events sent by another client, as selection answers are, so it is
        // masked off before comparing.
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
            if (request.selection == m_manager && request.target == m_saveTargets && m_stage != Stage::askedForTargets
                && m_stage != Stage::copying) {
                // Copied by value, because the event is freed long before the answer goes out. A
                // further save request during the copying is refused below, as there is room for
                // one only.
                m_saveRequest = request;
                m_copies.clear();
                m_stage = Stage::askedForTargets;
                ask(m_targets);
            } else if (request.selection == m_clipboard && m_stage == Stage::serving) {
                serve(request);
            } else {
                notify(request, XCB_ATOM_NONE);
            }
            break;
        }
        case XCB_SELECTION_NOTIFY: {
            const auto& answer = *reinterpret_cast<xcb_selection_notify_event_t*>(event);
            if (m_stage == Stage::askedForTargets) {
                m_wanted.clear();
                m_next = 0;
                // If the owner refuses TARGETS, m_wanted stays empty and copyNext() refuses the
                // save request at once.
                if (const std::optional<Copy> targets = answer.property == XCB_ATOM_NONE ? std::nullopt : landed(m_targets)) {
                    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(targets->data.constData());
                    for (qsizetype i = 0; i < targets->data.size() / qsizetype(sizeof(xcb_atom_t)); ++i)
                        if (!m_skipped.contains(atoms[i]))
                            m_wanted.append(atoms[i]);
                }
                m_stage = Stage::copying;
                copyNext();
            } else if (m_stage == Stage::copying) {
                // A type that is refused or cannot be read is left out, and the copying goes on
                // with the next one.
                if (answer.property != XCB_ATOM_NONE)
                    if (const std::optional<Copy> copy = landed(answer.target))
                        m_copies.append(*copy);
                copyNext();
            }
            break;
        }
        // The old copies stay in memory, but the idle stage refuses requests for them and the next
        // save clears them.
        case XCB_SELECTION_CLEAR:
            // Another program copied: its clipboard, not ours.
            if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == m_clipboard)
                m_stage = Stage::idle;
            break;
        default:
            break;
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_manager = XCB_ATOM_NONE, m_clipboard = XCB_ATOM_NONE, m_targets = XCB_ATOM_NONE,
               m_saveTargets = XCB_ATOM_NONE, m_incr = XCB_ATOM_NONE, m_landing = XCB_ATOM_NONE;
    QList<xcb_atom_t> m_skipped;
    Stage m_stage = Stage::idle;
    xcb_selection_request_event_t m_saveRequest{};
    QList<xcb_atom_t> m_wanted;
    qsizetype m_next = 0;
    QList<Copy> m_copies;
};

// The exit code is 1 without a display or without the manager selection, and 0 when the X
// connection ends later.
int clipboardManager(const QStringList&)
{
    Manager manager;
    return manager.run();
}

} // namespace

CARDORA_TEST_CHILD(clipboard_manager, clipboardManager)
