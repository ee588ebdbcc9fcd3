#include "BrowserWindow.h"

#include "HelperChannel.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QTimer>
#include <QWindow>

namespace cardora {

const QString BrowserWindow::userAgent = QStringLiteral(
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 "
    "Safari/605.1.15");

// Shows the result pages at 80 % without a horizontal scroll bar.
const QString BrowserWindow::styleScript = QStringLiteral(
    "(function () {"
    " var style = document.createElement('style');"
    " style.textContent = 'html, body { overflow-x: hidden !important; width: 100vw !important; "
    "max-width: 100vw !important; } body { zoom: 0.8 !important; transform-origin: top left; }';"
    " document.head.appendChild(style);"
    "})();");

namespace {

QPixmap tinted(const QIcon& icon, const QColor& colour, int size)
{
    QPixmap pixmap = icon.pixmap(size, size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), colour);
    return pixmap;
}

QWidget* makeHint(QWidget* parent)
{
    auto* hint = new QFrame(parent);
    hint->setObjectName(QStringLiteral("browserHint"));
    hint->setAutoFillBackground(true);
    hint->setBackgroundRole(QPalette::Base);
    auto* row = new QHBoxLayout(hint);
    row->setContentsMargins(12, 12, 12, 12);
    // Outside a desktop session Qt knows no icon theme; the app's symbols
    // come from Adwaita, and so does this one.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
    auto* symbol = new QLabel(hint);
    symbol->setPixmap(tinted(QIcon::fromTheme(QStringLiteral("list-drag-handle-symbolic")), QColor(0x00, 0x7A, 0xFF), 16));
    auto* text = new QLabel(QStringLiteral("Drag an image from below to the Image field in your card"), hint);
    text->setObjectName(QStringLiteral("browserHintText"));
    QFont font = text->font();
    font.setPixelSize(11);
    text->setFont(font);
    text->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(symbol);
    row->addWidget(text);
    return hint;
}

} // namespace

BrowserWindow::BrowserWindow(const QUrl& url, const QString& title, const Placement& placement)
    : m_url(url)
    , m_placement(placement)
{
    setObjectName(QStringLiteral("browserWindow"));
    setWindowTitle(title);
    setMinimumSize(500, 400);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHint(this), 0, Qt::AlignHCenter);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("browserView"));
    column->addWidget(m_view, 1);

    // The search page gets a minute; later pages are the view's business.
    m_firstLoadTimeout.setSingleShot(true);
    m_firstLoadTimeout.setInterval(firstLoadTimeoutMs);
    connect(&m_firstLoadTimeout, &QTimer::timeout, m_view, &QWebEngineView::stop);

    // Every page that finishes, the first and each one reached from it.
    connect(m_view, &QWebEngineView::loadFinished, this, [this](bool ok) {
        m_firstLoadTimeout.stop();
        m_view->page()->runJavaScript(styleScript);
        HelperChannel::send({{QStringLiteral("event"), QStringLiteral("loaded")},
                             {QStringLiteral("ok"), ok},
                             {QStringLiteral("url"), m_view->url().toString(QUrl::FullyEncoded)},
                             {QStringLiteral("title"), m_view->title()}});
    });
}

void BrowserWindow::start()
{
    resize(m_placement.size);
    if (m_placement.position)
        move(*m_placement.position);
    show();
    m_firstLoadTimeout.start();
    m_view->load(m_url);
}

// The first paint means the window is on screen.
void BrowserWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_placed)
        QTimer::singleShot(0, this, &BrowserWindow::finishPlacement);
}

// Once the window is on screen its frame is known: a size meant for the
// whole frame is corrected for the title bar, and from now on every change
// is the user's and is reported.
void BrowserWindow::finishPlacement()
{
    if (m_placed)
        return;
    const QMargins frame = windowHandle()->frameMargins();
    const QPoint position = m_placement.position.value_or(pos());
    const QSize frameSize = m_placement.sizeIsFrame ? m_placement.size : m_placement.size.grownBy(frame);
    // The frame we asked for is the starting point; only changes from it
    // are reported, so the window manager's echo of our own placement is not.
    m_lastPosition = position;
    m_lastFrameSize = frameSize;
    m_placed = true;
    if (m_placement.sizeIsFrame) {
        resize(m_placement.size.shrunkBy(frame).expandedTo(minimumSize()));
        if (m_placement.position)
            move(position);
    }
    HelperChannel::send({{QStringLiteral("event"), QStringLiteral("ready")},
                         {QStringLiteral("x"), position.x()},
                         {QStringLiteral("y"), position.y()},
                         {QStringLiteral("width"), frameSize.width()},
                         {QStringLiteral("height"), frameSize.height()}});
}

void BrowserWindow::reportGeometry()
{
    if (!m_placed)
        return;
    const QRect frame = frameGeometry();
    if (frame.topLeft() != m_lastPosition) {
        m_lastPosition = frame.topLeft();
        HelperChannel::send({{QStringLiteral("event"), QStringLiteral("moved")},
                             {QStringLiteral("x"), m_lastPosition.x()},
                             {QStringLiteral("y"), m_lastPosition.y()}});
    }
    if (frame.size() != m_lastFrameSize) {
        m_lastFrameSize = frame.size();
        HelperChannel::send({{QStringLiteral("event"), QStringLiteral("resized")},
                             {QStringLiteral("width"), m_lastFrameSize.width()},
                             {QStringLiteral("height"), m_lastFrameSize.height()}});
    }
}

void BrowserWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    reportGeometry();
}

void BrowserWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    reportGeometry();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    HelperChannel::send({{QStringLiteral("event"), QStringLiteral("closed")}});
    QWidget::closeEvent(event);
}

} // namespace cardora
