#pragma once

#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QWebEngineView;

namespace cardora {

// The image-search window: a hint above a web view showing the search page.
// It reports every move and resize of its frame that happens after it has
// been placed, so the tray app can remember the frame.
class BrowserWindow : public QWidget {
    Q_OBJECT
public:
    struct Placement {
        std::optional<QPoint> position; // the frame's top-left corner
        QSize size;                      // the content's, or the frame's when sizeIsFrame
        bool sizeIsFrame = false;
    };

    static constexpr int firstLoadTimeoutMs = 60000;
    static const QString userAgent;
    static const QString styleScript;

    BrowserWindow(const QUrl& url, const QString& title, const Placement& placement);

    // Shows the window and loads the page.
    void start();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void finishPlacement();
    void reportGeometry();

    QUrl m_url;
    Placement m_placement;
    QWebEngineView* m_view = nullptr;
    QTimer m_firstLoadTimeout;
    bool m_placed = false;
    QPoint m_lastPosition;
    QSize m_lastFrameSize;
};

} // namespace cardora
