#include "platform/x11/X11SelectionReader.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QStringDecoder>

#include <QCoroSignal>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace cardora {

struct X11SelectionReader::Request {
    quint32 selection = 0;
    quint32 target = 0;
    quint32 property = 0;
    bool incremental = false;
    bool done = false;
    bool expired = false; // its read's time is up
    Answer answer;
    // The value being fetched lands at the end of answer.data.
    enum class Fetch { None, Waiting, Reading } fetch = Fetch::None;
    qsizetype valueStart = 0;
    quint32 valueType = 0;
};

X11SelectionReader::X11SelectionReader(QObject* parent)
    : QObject(parent)
{
}

X11SelectionReader::~X11SelectionReader()
{
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11SelectionReader::connected()
{
    if (!m_tried) {
        m_tried = true;
        // DISPLAY, as Qt's own connection uses it.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        m_connection = c;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_flush(c);
        m_incrAtom = atom("INCR");
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11SelectionReader::readEvents);
    }
    return m_connection && !xcb_connection_has_error(m_connection);
}

quint32 X11SelectionReader::atom(const QByteArray& name)
{
    if (auto it = m_atoms.constFind(name); it != m_atoms.constEnd())
        return *it;
    // A round trip to the server, which always answers; never to an owner.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 value = reply->atom;
    std::free(reply);
    m_atoms.insert(name, value);
    // A part of a fetch or an event read off the socket while waiting would
    // otherwise wait for the next socket activity.
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
    return value;
}

QByteArray X11SelectionReader::atomName(quint32 value)
{
    if (auto it = m_atomNames.constFind(value); it != m_atomNames.constEnd())
        return *it;
    xcb_get_atom_name_reply_t* reply =
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, value), nullptr);
    if (!reply)
        return {};
    const QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    m_atomNames.insert(value, name);
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
    return name;
}

namespace {

QString decodedAs(const QByteArray& charset, const QByteArray& bytes)
{
    // ASCII is Latin-1's lower half; Qt knows the other names it decodes.
    if (charset == "us-ascii" || charset == "ascii")
        return QString::fromLatin1(bytes);
    QStringDecoder decoder(charset.isEmpty() ? "utf-8" : charset.constData());
    return decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
}

} // namespace

std::optional<QString> X11SelectionReader::textOf(const QByteArray& type, const QByteArray& bytes)
{
    if (type == "UTF8_STRING" || type == "TEXT" || type == "C_STRING")
        return QString::fromUtf8(bytes);
    if (type == "STRING")
        return QString::fromLatin1(bytes);
    if (type == "COMPOUND_TEXT")
        return compoundText(bytes);
    // A MIME type, compared as MIME types are: without regard to case or
    // to the spaces around its parameters.
    const QList<QByteArray> parts = type.split(';');
    if (parts.first().trimmed().toLower() != "text/plain")
        return std::nullopt;
    QByteArray charset;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals > 0 && parameter.left(equals).trimmed().toLower() == "charset") {
            charset = parameter.mid(equals + 1).trimmed().toLower();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    return decodedAs(charset, bytes);
}

QString X11SelectionReader::compoundText(const QByteArray& bytes)
{
    // ISO 2022 as X uses it: ASCII on the left half and Latin-1's upper part
    // on the right until an escape says otherwise; UTF-8 in ESC % G ...
    // ESC % @ segments. Characters of other sets cannot be told here and
    // show as replacement characters.
    QString text;
    text.reserve(bytes.size());
    bool leftIsAscii = true;
    bool rightIsLatin1 = true;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            if (i + 2 < n && bytes[i + 1] == '%' && bytes[i + 2] == 'G') {
                const qsizetype end = bytes.indexOf(QByteArrayLiteral("\x1b%@"), i + 3);
                const qsizetype stop = end < 0 ? n : end;
                text += QString::fromUtf8(bytes.mid(i + 3, stop - i - 3));
                i = end < 0 ? n : end + 3;
                continue;
            }
            // ESC, then intermediate bytes (0x20-0x2f), then a final byte.
            qsizetype j = i + 1;
            while (j < n && static_cast<unsigned char>(bytes[j]) >= 0x20 && static_cast<unsigned char>(bytes[j]) <= 0x2f)
                ++j;
            if (j < n) {
                const QByteArray intermediates = bytes.mid(i + 1, j - i - 1);
                const char final = bytes[j];
                if (intermediates == "(")
                    leftIsAscii = final == 'B';
                else if (intermediates == "-" || intermediates == ")" || intermediates.startsWith('$'))
                    rightIsLatin1 = intermediates == "-" && final == 'A';
            }
            i = j + 1;
            continue;
        }
        if (byte == 0x9b) {
            // A direction marker (CSI ... ]) carries no text.
            qsizetype j = i + 1;
            while (j < n && bytes[j] != ']')
                ++j;
            i = j + 1;
            continue;
        }
        if (byte < 0x80)
            text += (leftIsAscii || byte < 0x21 || byte == 0x7f) ? QChar(byte) : QChar(QChar::ReplacementCharacter);
        else
            text += (rightIsLatin1 && byte >= 0xa0) ? QChar(byte) : QChar(QChar::ReplacementCharacter);
        ++i;
    }
    return text;
}

std::optional<QString> X11SelectionReader::text(const Answer& answer)
{
    if (answer.outcome != Outcome::Read || answer.type == XCB_NONE || !connected())
        return std::nullopt;
    return textOf(atomName(answer.type), answer.data);
}

quint32 X11SelectionReader::takeProperty()
{
    if (!m_freeProperties.isEmpty())
        return m_freeProperties.takeLast();
    return atom("CARDORA_SELECTION_" + QByteArray::number(++m_propertiesMade));
}

quint32 X11SelectionReader::owner(const QByteArray& selection)
{
    if (!connected())
        return XCB_NONE;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 window = reply->owner;
    std::free(reply);
    // Events read while waiting for the reply would wait for the next
    // socket activity.
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
    return window;
}

QCoro::Task<X11SelectionReader::Answer> X11SelectionReader::read(QByteArray selection, QByteArray target, int timeoutMs)
{
    Answer none;
    if (!connected())
        co_return none;
    if (owner(selection) == XCB_NONE) {
        none.outcome = Outcome::NoOwner;
        co_return none;
    }
    auto request = std::make_shared<Request>();
    request->selection = atom(selection);
    request->target = atom(target);
    request->property = takeProperty();
    m_requests.insert(request->property, request);
    xcb_convert_selection(m_connection, m_window, request->selection, request->target, request->property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);

    QPointer self(this);
    // The time-out is a timer and a flag of our own that wake the waiters
    // as an answer does. The library's own time-out would leave a call
    // already queued by an answer to run on an awaiter that is gone.
    // Precise: a coarse timer of seconds may fire 5 % early.
    QTimer::singleShot(std::max(timeoutMs, 0), Qt::PreciseTimer, this, [this, weak = std::weak_ptr<Request>(request)] {
        const std::shared_ptr<Request> expired = weak.lock();
        if (!expired || expired->done)
            return;
        expired->expired = true;
        announce();
    });
    while (!request->done && !request->expired) {
        co_await qCoro(this, &X11SelectionReader::answered);
        if (!self)
            co_return none;
    }
    if (!request->done) {
        // The property is not used again: a late answer must not land in
        // another read.
        m_requests.remove(request->property);
        request->done = true;
        none.outcome = Outcome::TimedOut;
        co_return none;
    }
    Answer answer = request->answer;
    co_return answer;
}

QCoro::Task<std::optional<QList<QByteArray>>> X11SelectionReader::targets(QByteArray selection, int timeoutMs)
{
    QPointer self(this);
    const Answer answer = co_await read(selection, QByteArrayLiteral("TARGETS"), timeoutMs);
    if (!self)
        co_return std::nullopt;
    QList<QByteArray> names;
    switch (answer.outcome) {
    case Outcome::TimedOut:
        co_return std::nullopt;
    case Outcome::Read:
        break;
    default:
        co_return names;
    }
    if (answer.type != XCB_ATOM_ATOM)
        co_return names;
    const auto* atoms = reinterpret_cast<const xcb_atom_t*>(answer.data.constData());
    const qsizetype count = answer.data.size() / qsizetype(sizeof(xcb_atom_t));
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (qsizetype i = 0; i < count; ++i)
        cookies.append(xcb_get_atom_name(m_connection, atoms[i]));
    for (const xcb_get_atom_name_cookie_t& cookie : cookies) {
        xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(m_connection, cookie, nullptr);
        if (!reply)
            continue;
        names.append(QByteArray(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply)));
        std::free(reply);
    }
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
    co_return names;
}

void X11SelectionReader::watch(const QByteArray& selection)
{
    if (!connected())
        return;
    if (!m_fixesFirstEvent) {
        const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (!fixes || !fixes->present)
            return;
        // The server answers XFixes requests only after this handshake.
        std::free(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 1, 0), nullptr));
        m_fixesFirstEvent = fixes->first_event;
    }
    const quint32 selectionAtom = atom(selection);
    m_watched.insert(selectionAtom, selection);
    xcb_xfixes_select_selection_input(m_connection, m_window, selectionAtom,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(m_connection);
    QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
}

void X11SelectionReader::readEvents()
{
    if (!m_connection)
        return;
    // Polling for events may read the fetch's answer off the socket, and
    // polling for the answer may read events: events already read are
    // handled last, so that nothing waits in xcb's queue for socket activity
    // that will not come. One part of a fetch per turn of the event loop.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    if (pollFetch())
        QMetaObject::invokeMethod(this, &X11SelectionReader::readEvents, Qt::QueuedConnection);
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
    // A connection the server closed would wake us for ever.
    if (xcb_connection_has_error(m_connection) && m_notifier)
        m_notifier->setEnabled(false);
    if (m_finishedAny)
        announce();
}

void X11SelectionReader::announce()
{
    // Awaiters take the signal through queued calls, which still run after
    // their connection is dropped: a second emission before the first one's
    // calls have run would reach an awaiter that is gone. So one emission at
    // a time, posted behind the calls of the last one.
    m_finishedAny = true;
    if (m_announcing)
        return;
    m_announcing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcing = false;
            m_finishedAny = false;
            emit answered();
        },
        Qt::QueuedConnection);
}

void X11SelectionReader::handleEvent(const void* generic)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    switch (event->response_type & 0x7f) {
    case XCB_SELECTION_NOTIFY:
        onSelectionNotify(event);
        break;
    case XCB_PROPERTY_NOTIFY:
        onPropertyNotify(event);
        break;
    default:
        if (m_fixesFirstEvent && (event->response_type & 0x7f) == m_fixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY)
            onOwnerNotify(event);
        break;
    }
}

void X11SelectionReader::onSelectionNotify(const void* event)
{
    const auto* notify = static_cast<const xcb_selection_notify_event_t*>(event);
    if (notify->requestor != m_window)
        return;
    std::shared_ptr<Request> request;
    if (notify->property == XCB_NONE) {
        for (const auto& pending : std::as_const(m_requests))
            if (!pending->incremental && pending->selection == notify->selection && pending->target == notify->target)
                request = pending;
        if (request)
            finish(request, Outcome::Refused);
        return;
    }
    request = m_requests.value(notify->property);
    if (!request || request->incremental || request->fetch != Request::Fetch::None)
        return;
    startFetch(request);
}

void X11SelectionReader::onPropertyNotify(const void* event)
{
    const auto* notify = static_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != m_window || notify->state != XCB_PROPERTY_NEW_VALUE)
        return;
    const std::shared_ptr<Request> request = m_requests.value(notify->atom);
    // The owner writes the next piece only once the last one is deleted,
    // which happens after it has been read whole.
    if (!request || !request->incremental || request->fetch != Request::Fetch::None)
        return;
    startFetch(request);
}

void X11SelectionReader::onOwnerNotify(const void* event)
{
    const auto* notify = static_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    const auto watched = m_watched.constFind(notify->selection);
    if (watched == m_watched.constEnd())
        return;
    const quint32 owner = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER ? notify->owner : XCB_NONE;
    emit ownerChanged(*watched, owner);
}

void X11SelectionReader::startFetch(const std::shared_ptr<Request>& request)
{
    request->valueStart = request->answer.data.size();
    request->valueType = XCB_NONE;
    if (m_fetching) {
        request->fetch = Request::Fetch::Waiting;
        return;
    }
    askNextPart(request);
}

void X11SelectionReader::askNextPart(const std::shared_ptr<Request>& request)
{
    // The property lives on the server: this waits for the server, never
    // for the owner. Offsets count 32-bit units.
    const qsizetype read = request->answer.data.size() - request->valueStart;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(m_connection, 0, m_window, request->property, XCB_GET_PROPERTY_TYPE_ANY,
                         uint32_t(read / 4), uint32_t(fetchBytes / 4));
    xcb_flush(m_connection);
    request->fetch = Request::Fetch::Reading;
    m_fetching = request;
    m_fetchSequence = cookie.sequence;
}

bool X11SelectionReader::pollFetch()
{
    if (!m_fetching)
        return false;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(m_connection, m_fetchSequence, &reply, &error)) {
        // A connection that broke answers nothing more.
        if (!xcb_connection_has_error(m_connection))
            return false;
    }
    std::free(error);
    const std::shared_ptr<Request> request = std::move(m_fetching);
    m_fetching.reset();
    request->fetch = Request::Fetch::None;
    // A read that timed out meanwhile no longer wants its answer.
    if (!request->done)
        onPart(request, reply);
    std::free(reply);
    if (!m_fetching) {
        for (const auto& waiting : std::as_const(m_requests))
            if (waiting->fetch == Request::Fetch::Waiting) {
                askNextPart(waiting);
                break;
            }
    }
    return true;
}

void X11SelectionReader::onPart(const std::shared_ptr<Request>& request, const void* part)
{
    const auto* reply = static_cast<const xcb_get_property_reply_t*>(part);
    if (!reply || reply->type == XCB_NONE) {
        finish(request, Outcome::Refused);
        return;
    }
    const qsizetype length = xcb_get_property_value_length(reply);
    if (request->answer.data.size() + length + qsizetype(reply->bytes_after) > maximumBytes) {
        finish(request, Outcome::Refused);
        return;
    }
    request->valueType = reply->type;
    // Growing a large answer part by part would copy it again and again on
    // this thread: room for the whole value is made once.
    if (request->answer.data.size() == request->valueStart && reply->bytes_after > 0)
        request->answer.data.reserve(request->valueStart + length + qsizetype(reply->bytes_after));
    request->answer.data.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
    if (reply->bytes_after > 0) {
        askNextPart(request);
        return;
    }
    onValueRead(request);
}

void X11SelectionReader::onValueRead(const std::shared_ptr<Request>& request)
{
    const bool empty = request->answer.data.size() == request->valueStart;
    if (!request->incremental && request->valueType == m_incrAtom) {
        // The value only announced the size, a lower bound: the pieces follow.
        quint32 announced = 0;
        if (request->answer.data.size() - request->valueStart >= qsizetype(sizeof announced))
            std::memcpy(&announced, request->answer.data.constData() + request->valueStart, sizeof announced);
        // More than we take is refused before a piece travels.
        if (announced > quint64(maximumBytes)) {
            request->incremental = true;
            finish(request, Outcome::Refused);
            return;
        }
        request->answer.data.truncate(request->valueStart);
        request->answer.data.reserve(request->valueStart + qsizetype(announced));
        request->incremental = true;
    } else if (!request->incremental || empty) {
        request->answer.type = request->valueType;
        finish(request, Outcome::Read);
    }
    // Only now, with the state updated: deleting the property is what asks
    // an incremental owner for its next piece.
    xcb_delete_property(m_connection, m_window, request->property);
    xcb_flush(m_connection);
}

void X11SelectionReader::finish(const std::shared_ptr<Request>& request, Outcome outcome)
{
    request->answer.outcome = outcome;
    request->done = true;
    request->fetch = Request::Fetch::None;
    m_requests.remove(request->property);
    // An owner left in the middle of its pieces may still write one there
    // once the property is deleted: it is never used again.
    if (!request->incremental || outcome == Outcome::Read)
        m_freeProperties.append(request->property);
    m_finishedAny = true;
}

} // namespace cardora
