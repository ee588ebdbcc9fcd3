#pragma once

#include "base/RestingWrite.h"
#include "language_cards/JsonLineReader.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class QProcess;

namespace cardora {

class PreferencesManager;

// The image-search window beside the card editor. The window itself is the
// cardora-browser helper program (QtWebEngine stays out of the tray app);
// this controller decides where it goes, starts it, and keeps the frame the
// helper reports in "window_state.json". A helper that cannot start or
// crashes is logged and otherwise ignored. At most one window is open: showing
// one closes any other.
class SimpleBrowserWindowController : public QObject {
    Q_OBJECT
public:
    // Where the window goes: its frame origin and either the content size
    // (at a remembered origin) or the whole frame's size (beside the editor).
    struct Frame {
        QPointF origin;
        QSizeF size;
        bool sizeIncludesTitleBar = false;
        friend bool operator==(const Frame&, const Frame&) = default;
    };

    struct Launch {
        QString program;              // empty: the helper next to the app
        QStringList leadingArguments; // before the window's own arguments
        QUrl searchSite;              // empty: the build configuration's
    };

    static constexpr double defaultWidth = 600;
    static constexpr double defaultHeight = 500;
    static constexpr double gapToAnchor = 20;

    // screenArea: the available geometry of the editor's screen; the frame
    // is kept inside it (none: not checked).
    static Frame initialFrame(const QRectF& anchor, const std::optional<QPointF>& savedPosition,
                              const std::optional<QSizeF>& savedSize,
                              const std::optional<QRectF>& screenArea = std::nullopt);
    // The available geometry of the screen showing the anchor (the primary
    // one when none does).
    static std::optional<QRectF> screenAreaFor(const QRectF& anchor);
    // https://<site>/search?q=<words>&tbm=isch&safe=active, the words
    // percent-encoded as one query value.
    static QUrl searchUrl(const QUrl& site, const QString& words);
    static QString windowTitle(const QString& words);
    static QString defaultHelperProgram();

    // Reads the remembered frame now; the window is not shown yet.
    SimpleBrowserWindowController(QString searchQuery, const QRectF& anchor, PreferencesManager& preferences,
                                  Launch launch = {}, QObject* parent = nullptr);
    ~SimpleBrowserWindowController() override;

    const QString& searchQuery() const { return m_searchQuery; }
    const Frame& frame() const { return m_frame; }
    // The helper's command line for this window.
    QStringList helperArguments() const;

    // Starts the helper (once). Closes any other open browser window first.
    void showWindow();
    // Asks the helper to close its window; it is killed if it does not end soon.
    void close();
    bool isOpen() const;

signals:
    void windowReady();
    void pageLoaded(const QUrl& url, const QString& title, bool ok);
    void windowClosed();

private:
    void readEvents();
    void handleEvent(const QJsonObject& event);
    void processEnded(int exitCode, int exitStatus);
    void releaseProcess();
    // Writes what the helper reported of the frame since the last write.
    void writeFrame();

    static QPointer<SimpleBrowserWindowController>& openController();

    QString m_searchQuery;
    Frame m_frame;
    PreferencesManager& m_preferences;
    Launch m_launch;
    QProcess* m_process = nullptr;
    JsonLineReader m_lines;
    bool m_closing = false;
    std::optional<QPointF> m_unsavedPosition;
    std::optional<QSizeF> m_unsavedSize;
    RestingWrite m_frameWrite;
};

} // namespace cardora
