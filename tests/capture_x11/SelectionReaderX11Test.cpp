#include "AsyncWait.h"
#include "ClipboardOwner.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace cardora;
using namespace cardora::test;

namespace {
const QByteArray clipboard = QByteArrayLiteral("CLIPBOARD");
const QByteArray target = QByteArrayLiteral("application/x-cardora-test");

// Bytes whose every offset differs from its neighbours, so a piece read
// twice, left out or put in the wrong place shows.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + i / 251) % 256);
    return bytes;
}

// Owns the clipboard on a connection of its own, in this process, and
// answers each request after the delay asked for, with a few bytes.
class DelayedOwner {
public:
    DelayedOwner()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = intern(clipboard);
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~DelayedOwner()
    {
        m_notifier.reset();
        xcb_disconnect(m_connection);
    }
    bool ready() const { return m_window != 0; }
    quint32 window() const { return m_window; }
    void setDelayMs(int ms) { m_delayMs = ms; }

private:
    xcb_atom_t intern(const QByteArray& name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    void readEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST) {
                const auto request = *reinterpret_cast<xcb_selection_request_event_t*>(event);
                QTimer::singleShot(m_delayMs, m_notifier.get(), [this, request] { answer(request); });
            }
            std::free(event);
        }
    }
    void answer(const xcb_selection_request_event_t& request)
    {
        const QByteArray bytes("answered");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, request.property,
                            request.target, 8, uint32_t(bytes.size()), bytes.constData());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = request.property;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_connection);
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    int m_delayMs = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// How long a read took to time out; -1 when it ended otherwise.
QCoro::Task<qint64> timeToTimeOut(X11SelectionReader& reader, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    const X11SelectionReader::Answer answer = co_await reader.read(clipboard, target, limitMs);
    const qint64 elapsed = clock.elapsed();
    co_return answer.outcome == X11SelectionReader::Outcome::TimedOut ? elapsed : -1;
}

} // namespace

// Another program's selection, read whole through pieces of any size: one
// fetch, a fetch and a few bytes, many fetches and the owner's own pieces.
class SelectionReaderX11Test : public QObject {
    Q_OBJECT
private slots:
    void readsTheOwnersBytesWhole_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("a few words") << qsizetype(11) << true;
        QTest::newRow("exactly one fetch") << X11SelectionReader::fetchBytes << true;
        QTest::newRow("one fetch and three bytes") << X11SelectionReader::fetchBytes + 3 << true;
        QTest::newRow("20 MB, in the owner's pieces") << qsizetype(20 * 1024 * 1024 + 5) << true;
        QTest::newRow("more than the limit") << X11SelectionReader::maximumBytes + 1 << false;
    }

    void readsTheOwnersBytesWhole()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, read);
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        const QByteArray bytes = pattern(size);
        ClipboardOwner owner(bytes, target);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        // An owner may announce no size (xclip does not): past the limit is
        // known only once that much has come, three times the 20 MB row's.
        const int limitMs = read ? waitLimitMs : 3 * waitLimitMs;
        const X11SelectionReader::Answer answer = await(reader.read(clipboard, target, limitMs), 2 * limitMs);
        if (!read) {
            QCOMPARE(answer.outcome, X11SelectionReader::Outcome::Refused);
            return;
        }
        QCOMPARE(answer.outcome, X11SelectionReader::Outcome::Read);
        QCOMPARE(answer.data.size(), bytes.size());
        QVERIFY(answer.data == bytes);

        // The same reader reads again after a large answer.
        const X11SelectionReader::Answer again = await(reader.read(clipboard, target, waitLimitMs), 2 * waitLimitMs);
        QCOMPARE(again.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(again.data == bytes);
    }

    // Reads asked for together each get their own bytes, though their
    // fetches take turns. Small enough for xclip to answer at once: while
    // it sends in pieces it answers nobody else.
    void readsAskedTogetherEachGetTheirAnswer()
    {
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        const QByteArray bytes = pattern(3 * X11SelectionReader::fetchBytes + 1);
        ClipboardOwner owner(bytes, target);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        QCoro::Task<X11SelectionReader::Answer> first = reader.read(clipboard, target, waitLimitMs);
        QCoro::Task<std::optional<QList<QByteArray>>> targets = reader.targets(clipboard, waitLimitMs);
        QCoro::Task<X11SelectionReader::Answer> second = reader.read(clipboard, target, waitLimitMs);
        const X11SelectionReader::Answer firstAnswer = await(std::move(first));
        const std::optional<QList<QByteArray>> offered = await(std::move(targets));
        const X11SelectionReader::Answer secondAnswer = await(std::move(second));
        QCOMPARE(firstAnswer.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(firstAnswer.data == bytes);
        QVERIFY(offered);
        QVERIFY2(offered->contains(target), offered->join(' ').constData());
        QCOMPARE(secondAnswer.outcome, X11SelectionReader::Outcome::Read);
        QVERIFY(secondAnswer.data == bytes);
    }

    // An owner that answers just before, at or just after the read's
    // time-out, while the event loop is busy a few milliseconds each turn:
    // every read ends once, with the answer or as timed out (the sanitizer
    // build catches an awaiter resumed after it is gone).
    void anAnswerAtTheTimeOutEndsTheReadOnce()
    {
        DelayedOwner owner;
        QVERIFY(owner.ready());
        X11SelectionReader reader;
        QTRY_COMPARE_WITH_TIMEOUT(reader.owner(clipboard), owner.window(), waitLimitMs);
        QTimer busy;
        int turn = 0;
        QObject::connect(&busy, &QTimer::timeout, [&turn] {
            QElapsedTimer spent;
            spent.start();
            const int ms = 5 + (turn++ * 7) % 11;
            while (spent.elapsed() < ms) {
            }
        });
        busy.start(0);
        int read = 0;
        int timedOut = 0;
        for (int round = 0; round < 48; ++round) {
            owner.setDelayMs(70 + (round * 13) % 61);
            const X11SelectionReader::Answer answer = await(reader.read(clipboard, target, 100));
            if (answer.outcome == X11SelectionReader::Outcome::Read) {
                QCOMPARE(answer.data, QByteArray("answered"));
                ++read;
            } else {
                QCOMPARE(answer.outcome, X11SelectionReader::Outcome::TimedOut);
                ++timedOut;
            }
        }
        busy.stop();
        qInfo("%d read, %d timed out", read, timedOut);
    }

    // A read's limit is the time the owner gets, never less: started at
    // every phase of a second (a coarse timer of seconds rounds to whole
    // ones, up to 5 % early), none of them gives up before its limit.
    void aReadWaitsItsWholeLimit()
    {
        DelayedOwner owner;
        QVERIFY(owner.ready());
        owner.setDelayMs(60000);
        X11SelectionReader reader;
        QTRY_COMPARE_WITH_TIMEOUT(reader.owner(clipboard), owner.window(), waitLimitMs);
        const int limitMs = 2000;
        std::vector<QCoro::Task<qint64>> reads;
        for (int i = 0; i < 20; ++i) {
            reads.push_back(timeToTimeOut(reader, limitMs));
            QTest::qWait(53);
        }
        for (QCoro::Task<qint64>& read : reads) {
            const qint64 elapsed = await(std::move(read));
            QVERIFY2(elapsed >= limitMs, qPrintable(QStringLiteral("gave up after %1 ms").arg(elapsed)));
        }
    }

    // xclip serves its one value for any target asked, a picture for
    // UTF8_STRING too: only a value typed as text is the clipboard's text.
    void clipboardTextIsWhatItsOwnerTypesAsText_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text"); // null: not text
        const QString words = QStringLiteral("déjà vu");
        QTest::newRow("UTF-8 text") << QByteArrayLiteral("UTF8_STRING") << words.toUtf8() << words;
        QTest::newRow("Latin-1 text") << QByteArrayLiteral("STRING") << words.toLatin1() << words;
        QTest::newRow("MIME text, charset in upper case")
            << QByteArrayLiteral("text/plain;charset=UTF-8") << words.toUtf8() << words;
        QTest::newRow("MIME text, spaced and Latin-1")
            << QByteArrayLiteral("Text/Plain; Charset=\"ISO-8859-1\"") << words.toLatin1() << words;
        QTest::newRow("compound text, Latin-1 and a UTF-8 segment")
            << QByteArrayLiteral("COMPOUND_TEXT") << QByteArray("d\xe9j\xe0 vu \x1b%G\xe4\xbd\xa0\x1b%@!")
            << QStringLiteral("déjà vu 你!");
        QTest::newRow("a picture") << QByteArrayLiteral("image/png") << pattern(100000) << QString();
        QTest::newRow("HTML") << QByteArrayLiteral("text/html") << QByteArray("<b>x</b>") << QString();
    }

    void clipboardTextIsWhatItsOwnerTypesAsText()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        X11SelectionReader reader;
        const quint32 before = reader.owner(clipboard);
        ClipboardOwner owner(bytes, offered);
        QVERIFY2(owner.started(), "xclip is missing (scripts/install-deps)");
        QVERIFY(waitForNewOwner(reader, before));

        X11Pasteboard pasteboard;
        const std::optional<QString> read = await(pasteboard.string());
        if (!text.isNull())
            QCOMPARE(read, std::optional<QString>(text));
        else
            QVERIFY2(!read, qPrintable(read.value_or(QString()).left(20)));
    }
};

CARDORA_TEST(SelectionReaderX11Test)
#include "SelectionReaderX11Test.moc"
