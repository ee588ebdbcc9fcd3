#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoroTask>

class QDBusMessage;

namespace cardora {

// AT-SPI spoken over D-Bus on the GUI thread without ever blocking it. The
// toolkits announce every focus change on the accessibility bus; the last
// focused object of each process is kept, so that the hot key asks that one
// object for its selection instead of walking an application's tree.
class AtspiFocusTracker : public QObject {
    Q_OBJECT
public:
    struct ObjectRef {
        QString service; // the application's name on the accessibility bus
        QString path;
    };
    enum class Outcome {
        Answered,     // the object answered; text may still be empty
        NotText,      // the object has no text interface
        Unavailable,  // gone, silent within the time-out, or no bus
    };
    struct Answer {
        Outcome outcome = Outcome::Unavailable;
        QString text;
    };

    explicit AtspiFocusTracker(QObject* parent = nullptr);
    ~AtspiFocusTracker() override;

    // Finds the accessibility bus and subscribes to focus events; returns at
    // once, listening() follows.
    void start();
    bool listening() const { return m_listening; }
    std::optional<ObjectRef> focusedObject(qint64 processIdentifier) const;
    // Every selection of the object, joined by line breaks. Each call to the
    // application may take at most timeoutMs.
    QCoro::Task<Answer> selectionOf(ObjectRef object, int timeoutMs);

signals:
    void listeningChanged();
    // A process announced a focus or a selection change.
    void activityRecorded(qint64 processIdentifier);

private slots:
    void onStateChanged(const QDBusMessage& message);
    void onTextSelectionChanged(const QDBusMessage& message);

private:
    QCoro::Task<void> connectToBus();
    QCoro::Task<void> learnProcessOf(QString service);
    void record(qint64 processIdentifier, const ObjectRef& object);

    std::optional<QDBusConnection> m_bus;
    bool m_listening = false;
    bool m_started = false;
    QHash<QString, qint64> m_processOfService;
    QHash<QString, QString> m_waitingForProcess; // service -> focused path
    QHash<qint64, ObjectRef> m_focused;
};

} // namespace cardora
