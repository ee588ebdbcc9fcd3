#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include <QCoroTask>

class QSocketNotifier;
struct xcb_connection_t;

namespace cardora {

// Reads X selections (CLIPBOARD, PRIMARY) of other programs on a connection
// of its own, with the answer awaited. Qt's clipboard waits for an owner
// with the event loop stopped; here an owner that never answers costs the
// read its time-out and the GUI thread nothing.
class X11SelectionReader : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Read,
        NoOwner,
        Refused,     // the owner cannot give that target
        TimedOut,    // the owner did not finish its answer in time
        Unavailable, // no X server
    };
    struct Answer {
        Outcome outcome = Outcome::Unavailable;
        quint32 type = 0; // the atom the owner typed its answer with
        QByteArray data;
    };

    // More than this is taken as a refusal.
    static constexpr qsizetype maximumBytes = 64 * 1024 * 1024;
    // A property is fetched in pieces of this size, each asked for without
    // waiting: a large picture never holds the thread for its whole length.
    static constexpr qsizetype fetchBytes = 256 * 1024;

    explicit X11SelectionReader(QObject* parent = nullptr);
    ~X11SelectionReader() override;

    // The window that owns the selection; 0 when nobody does.
    quint32 owner(const QByteArray& selection);
    // The selection converted to the target, within timeoutMs in all.
    QCoro::Task<Answer> read(QByteArray selection, QByteArray target, int timeoutMs);
    // The names of the targets the owner offers; nothing when it did not
    // answer in time, an empty list when nobody owns the selection.
    QCoro::Task<std::optional<QList<QByteArray>>> targets(QByteArray selection, int timeoutMs);
    // The answer as text, decoded as its owner typed it; nothing when it is
    // not typed as text. Some owners (xclip) serve their one value for any
    // target asked, typed as what it is.
    std::optional<QString> text(const Answer& answer);
    // Text of the given type: the X text types (UTF8_STRING, STRING, TEXT,
    // C_STRING, COMPOUND_TEXT) and text/plain with any charset.
    static std::optional<QString> textOf(const QByteArray& type, const QByteArray& bytes);
    static QString compoundText(const QByteArray& bytes);
    // From now on ownerChanged tells each time the selection is claimed,
    // also again by its owner for a new selection. Needs XFixes.
    void watch(const QByteArray& selection);

signals:
    void answered();
    void ownerChanged(const QByteArray& selection, quint32 owner);

private:
    struct Request;
    bool connected();
    quint32 atom(const QByteArray& name);
    QByteArray atomName(quint32 atom);
    quint32 takeProperty();
    void readEvents();
    // Wakes every waiting read on a later turn, once however often asked.
    void announce();
    void handleEvent(const void* event);
    void onSelectionNotify(const void* event);
    void onPropertyNotify(const void* event);
    void onOwnerNotify(const void* event);
    // Starts reading the value of the request's property (the whole answer,
    // or the next piece of an incremental one) into its answer; one fetch is
    // under way at a time, others wait for it.
    void startFetch(const std::shared_ptr<Request>& request);
    void askNextPart(const std::shared_ptr<Request>& request);
    // Takes the answer to the fetch under way when it has come.
    bool pollFetch();
    void onPart(const std::shared_ptr<Request>& request, const void* reply);
    void onValueRead(const std::shared_ptr<Request>& request);
    void finish(const std::shared_ptr<Request>& request, Outcome outcome);

    xcb_connection_t* m_connection = nullptr;
    bool m_tried = false;
    quint32 m_window = 0;
    QSocketNotifier* m_notifier = nullptr;
    QHash<QByteArray, quint32> m_atoms;
    QHash<quint32, QByteArray> m_atomNames;
    QList<quint32> m_freeProperties;
    int m_propertiesMade = 0;
    QHash<quint32, std::shared_ptr<Request>> m_requests; // by property
    std::shared_ptr<Request> m_fetching;
    unsigned int m_fetchSequence = 0;
    quint32 m_incrAtom = 0;
    bool m_finishedAny = false;
    bool m_announcing = false;
    quint8 m_fixesFirstEvent = 0; // 0: XFixes not set up
    QHash<quint32, QByteArray> m_watched; // selection atom -> name
};

} // namespace cardora
