#include "overlay/ImageDropZoneView.h"

#include "base/DetachedTask.h"
#include "base/Log.h"
#include "base/PictureReader.h"
#include "base/SpareDescriptor.h"
#include "platform/IsolatedPictureReader.h"
#include "base/Worker.h"
#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "overlay/ImageDownloader.h"
#include "overlay/OverlayViewModel.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace cardora {

namespace {

// The bytes of the first image format a drop carries. Qt's own image
// variant is encoded as PNG only for a drag of ours, whose image is in
// hand: for another program's, Qt would fetch its bytes again and decode
// them here, outside the picture helper.
std::optional<QByteArray> imageBytes(const QMimeData* mime, bool fromThisApp)
{
    for (const QString& format : mime->formats()) {
        if (format.startsWith(QStringLiteral("image/"))) {
            const QByteArray data = mime->data(format);
            if (!data.isEmpty())
                return data;
        }
    }
    if (fromThisApp && mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG"))
            return png;
    }
    return std::nullopt;
}

bool offersPicture(const QMimeData* mime)
{
    if (mime->hasImage())
        return true;
    const QStringList formats = mime->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QStringLiteral("image/")); });
}

} // namespace

ImageDropZoneView::ImageDropZoneView(OverlayViewModel* viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setAcceptDrops(true);
    setMinimumHeight(60);
    m_pages = new QStackedLayout(this);

    auto* empty = layout::container(this);
    auto* emptyColumn = layout::column(empty, 0);
    m_placeholder = new SymbolLabel(QStringLiteral("photo.badge.plus"), 36, Theme::secondaryLabel(), empty);
    m_placeholder->setObjectName(QStringLiteral("dropPlaceholder"));
    // The cause, when there is one, sits under the symbol, the two centred
    // together and clear of the dashed border.
    emptyColumn->addStretch();
    emptyColumn->addWidget(m_placeholder, 0, Qt::AlignCenter);
    m_whyNotTaken = layout::text(QString(), Theme::font(TextStyle::caption), Theme::red());
    m_whyNotTaken->setObjectName(QStringLiteral("dropFailure"));
    m_whyNotTaken->setWordWrap(true);
    m_whyNotTaken->setAlignment(Qt::AlignCenter);
    m_whyNotTaken->setContentsMargins(16, 8, 16, 0);
    m_whyNotTaken->hide();
    emptyColumn->addWidget(m_whyNotTaken);
    emptyColumn->addStretch();
    m_pages->addWidget(empty);

    m_loadingPage = layout::container(this);
    m_loadingPage->setObjectName(QStringLiteral("dropLoading"));
    auto* loadingColumn = layout::column(m_loadingPage, 12);
    loadingColumn->addStretch();
    auto* spinner = new ChromelessButton(QString(), m_loadingPage);
    spinner->setBusy(true);
    spinner->setSpinnerPixelSize(16);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(layout::text(QStringLiteral("Downloading image..."), Theme::font(TextStyle::caption),
                                          Theme::secondaryLabel()),
                             0, Qt::AlignHCenter);
    loadingColumn->addStretch();
    m_pages->addWidget(m_loadingPage);

    m_previewPage = layout::container(this);
    auto* previewColumn = layout::column(m_previewPage, 8, QMargins(12, 12, 12, 12));
    m_preview = new QLabel(m_previewPage);
    m_preview->setObjectName(QStringLiteral("dropPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    previewColumn->addWidget(m_preview, 1);
    m_remove = new ChromelessButton(QStringLiteral("Remove"), m_previewPage);
    m_remove->setObjectName(QStringLiteral("removeImageButton"));
    m_remove->setSymbol(QStringLiteral("trash"));
    m_remove->setSpacing(4);
    m_remove->setFont(Theme::font(TextStyle::caption));
    m_remove->setForeground(Theme::red());
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (!m_viewModel)
            return;
        m_viewModel->setSelectedImageData(std::nullopt);
        m_viewModel->setSelectedImageURL(std::nullopt);
    });
    previewColumn->addWidget(m_remove, 0, Qt::AlignHCenter);
    m_pages->addWidget(m_previewPage);

    connect(viewModel, &OverlayViewModel::selectedImageDataChanged, this, &ImageDropZoneView::imageDataChanged);
    imageDataChanged();
}

void ImageDropZoneView::setFocused(bool focused)
{
    m_isFocused = focused;
    update();
}

void ImageDropZoneView::setDragging(bool dragging)
{
    m_isDragging = dragging;
    m_placeholder->setSymbol(dragging ? QStringLiteral("photo.badge.plus.fill") : QStringLiteral("photo.badge.plus"));
    m_placeholder->setColor(dragging ? Theme::blue() : Theme::secondaryLabel());
    update();
}

void ImageDropZoneView::setLoading(bool loading)
{
    m_isLoading = loading;
    refresh();
}

void ImageDropZoneView::imageDataChanged()
{
    const quint64 generation = ++m_decodeGeneration;
    const auto data = m_viewModel ? m_viewModel->selectedImageData() : std::nullopt;
    clearWhyNotTaken();
    // The file just read and checked is the picture: its decode is reused.
    if (data && !m_decoded.isNull() && data->constData() == m_decodedSource.constData()
        && data->size() == m_decodedSource.size()) {
        refresh();
        return;
    }
    m_decoded = QImage();
    m_decodedSource = QByteArray();
    // A new picture, or none: the read of the one before is moot.
    const PictureReadCancel read = nextRead();
    if (data) {
        ++m_decodeCount;
        startDetached(showDecoded(this, generation, *data, read), QStringLiteral("Picture preview"));
    }
    refresh();
}

PictureReadCancel ImageDropZoneView::nextRead()
{
    m_read.cancel();
    m_read = PictureReadCancel();
    return m_read;
}

PictureReader::Result ImageDropZoneView::readPreview(const QByteArray& data, const PictureReadCancel& cancel)
{
    // The preview never needs more than this; a large picture is decoded
    // at that size, which is also what later resizes scale from.
    return IsolatedPictureReader::read(data, QSize(previewLimit, previewLimit), PictureHelperLimits(), cancel);
}

QCoro::Task<PictureReader::Result> ImageDropZoneView::decode(QByteArray data, PictureReadCancel cancel)
{
    // Whatever its size: a few bytes of PNG or SVG can hold the decoder for
    // a minute, which the picture helper bounds and the GUI thread cannot.
    auto decodeIt = [data, cancel] { return readPreview(data, cancel); };
    co_return co_await onWorker(std::move(decodeIt));
}

QCoro::Task<void> ImageDropZoneView::showDecoded(QPointer<ImageDropZoneView> self, quint64 generation,
                                                 QByteArray data, PictureReadCancel cancel)
{
    const PictureReader::Result read = co_await decode(data, cancel);
    // A newer picture (or none) replaced this one meanwhile.
    if (!self || self->m_decodeGeneration != generation)
        co_return;
    const QImage& image = read.image;
    if (image.isNull())
        self->showWhyNotTaken(read.whyNotRead);
    self->m_decoded = image;
    self->m_decodedSource = data;
    self->refresh();
}

void ImageDropZoneView::refresh()
{
    if (m_isLoading) {
        m_pages->setCurrentWidget(m_loadingPage);
        return;
    }
    const QImage& image = m_decoded;
    if (image.isNull()) {
        m_preview->clear();
        m_pages->setCurrentIndex(0);
        return;
    }
    // The room the zone leaves the picture: its inset and the button below.
    const QSize room = width() > 60 ? QSize(width() - 24, height() - 32 - m_remove->sizeHint().height())
                                    : QSize(200, 200);
    const QSize fitted = image.size().scaled(QSize(std::max(room.width(), 1), std::clamp(room.height(), 1, 200)),
                                             Qt::KeepAspectRatio);
    QPixmap rounded(fitted);
    rounded.fill(Qt::transparent);
    {
        QPainter painter(&rounded);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(fitted)), 8, 8);
        painter.setClipPath(clip);
        painter.drawImage(QRect(QPoint(0, 0), fitted), image);
    }
    m_preview->setPixmap(rounded);
    m_pages->setCurrentWidget(m_previewPage);
}

void ImageDropZoneView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pages->currentWidget() == m_previewPage)
        refresh();
}

void ImageDropZoneView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    painter.fillPath(shape, m_isDragging ? Theme::withOpacity(Theme::blue(), 0.2) : Theme::controlBackground());
    QPen pen(m_isDragging || m_isFocused ? Theme::blue() : Theme::withOpacity(Theme::gray(), 0.3), 2);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    if (!m_isDragging)
        pen.setDashPattern({4, 4}); // 8 on, 8 off at a 2-pixel width
    painter.setPen(pen);
    painter.drawPath(shape);
}

bool ImageDropZoneView::offersImage(const QMimeData* mime)
{
    // The offered formats only: asking a drag source for its bytes waits on
    // that program, and the bytes are needed only once dropped.
    if (!mime)
        return false;
    return mime->hasUrls() || offersPicture(mime);
}

void ImageDropZoneView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!offersImage(event->mimeData()))
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void ImageDropZoneView::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ImageDropZoneView::dropEvent(QDropEvent* event)
{
    setDragging(false);
    // A drag of this process has a source; another program's has none.
    if (handleImageDrop(event->mimeData(), event->source() != nullptr))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool ImageDropZoneView::handleImageDrop(const QMimeData* mime, bool fromThisApp)
{
    clearWhyNotTaken();
    const QList<QUrl> urls = mime ? mime->urls() : QList<QUrl>{};
    // Counted from the offered formats: an image viewer offers the link and
    // the picture, and encodes the picture only when asked, which holds this
    // thread until it is done.
    const bool picture = mime && offersPicture(mime);
    logLine(QStringLiteral("📦 Received drop with %1 items").arg(urls.size() + (picture ? 1 : 0)));
    // Only the first item counts; a link or file before the picture's bytes.
    if (!urls.isEmpty()) {
        const QUrl url = urls.first();
        if (url.isLocalFile()) {
            logLine(QStringLiteral("✅ Extracted file URL from drop: ") + url.toString(QUrl::FullyEncoded));
            QPointer<ImageDropZoneView> self(this);
            QTimer::singleShot(0, this, [self, url] {
                if (self)
                    self->loadLocalImage(url);
            });
        } else {
            logLine(QStringLiteral("✅ Extracted URL from drop: ") + url.toString());
            downloadImage(url);
        }
        return true;
    }
    const auto image = picture ? imageBytes(mime, fromThisApp) : std::nullopt;
    if (image) {
        logLine(QStringLiteral("✅ Extracted image data from drop (%1 bytes)").arg(image->size()));
        QPointer<ImageDropZoneView> self(this);
        const QByteArray data = *image;
        QTimer::singleShot(0, this, [self, data] {
            if (!self || !self->m_viewModel)
                return;
            self->m_viewModel->setSelectedImageData(data);
            self->returnFocusToOverlay();
        });
        return true;
    }
    logLine(QStringLiteral("⚠️ Could not extract image or URL from drop"));
    return false;
}

void ImageDropZoneView::downloadImage(const QUrl& url)
{
    startDetached(runDownload(this, m_viewModel, url, nextRead(), ++m_download), QStringLiteral("Image download"));
}

QCoro::Task<void> ImageDropZoneView::runDownload(QPointer<ImageDropZoneView> zone, QPointer<OverlayViewModel> viewModel,
                                                 QUrl url, PictureReadCancel cancel, quint64 download)
{
    if (zone)
        zone->setLoading(true);
    logLine(QStringLiteral("⬇️ Downloading image from: ") + url.toString(QUrl::FullyEncoded));
    const ImageDownloader::Result result = co_await ImageDownloader::download(url, cancel);
    switch (result.failure) {
    case ImageDownloader::Failure::cancelled:
        // A newer picture (or none) took its place: nobody is shown this.
        break;
    case ImageDownloader::Failure::transport:
        logLine(QStringLiteral("❌ Failed to download image: ") + result.errorText);
        break;
    case ImageDownloader::Failure::http:
        logLine(QStringLiteral("❌ Failed to download image: HTTP error"));
        break;
    case ImageDownloader::Failure::notImage:
        logLine(QStringLiteral("❌ Downloaded data is not a valid image"));
        if (zone && zone->m_download == download)
            zone->showWhyNotTaken(result.whyNotRead);
        break;
    case ImageDownloader::Failure::tooLarge:
        logLine(QStringLiteral("❌ Downloaded image too large to read: %1x%2 pixels")
                    .arg(result.pictureSize.width())
                    .arg(result.pictureSize.height()));
        break;
    case ImageDownloader::Failure::tookTooLong:
        logLine(QStringLiteral("❌ Downloaded image took too long to read"));
        break;
    case ImageDownloader::Failure::none:
        logLine(QStringLiteral("✅ Downloaded image (%1 bytes)").arg(result.data->size()));
        // The picture belongs to the card the link was dropped on; a newer
        // card never receives it.
        if (viewModel) {
            viewModel->setSelectedImageData(*result.data);
            viewModel->setSelectedImageURL(url);
        }
        break;
    }
    if (zone && zone->m_download == download) {
        zone->setLoading(false);
        if (result.failure == ImageDownloader::Failure::none && viewModel)
            zone->returnFocusToOverlay();
    }
}

void ImageDropZoneView::loadLocalImage(const QUrl& fileUrl)
{
    const QFileInfo info(fileUrl.toLocalFile());
    if (!info.isFile() || info.size() > maximumFileBytes) {
        logLine(QStringLiteral("❌ Failed to load local image: ") + (info.isFile() ? QStringLiteral("The file is too large.")
                                                                            : QStringLiteral("Not a regular file.")));
        return;
    }
    ++m_decodeCount;
    startDetached(useLocalImage(this, m_viewModel, info.absoluteFilePath(), fileUrl, nextRead()),
                  QStringLiteral("Local picture"));
}

QCoro::Task<void> ImageDropZoneView::useLocalImage(QPointer<ImageDropZoneView> zone,
                                                   QPointer<OverlayViewModel> viewModel, QString path, QUrl fileUrl,
                                                   PictureReadCancel cancel)
{
    // A file of up to 25 MB: read and decoded on a worker.
    struct Loaded {
        QByteArray data;
        PictureReader::Result picture;
        QString error;
    };
    auto load = [path, cancel] {
        Loaded result;
        QFile file(path);
        bool lacked = false;
        if (!openWithSpare([&file] { return file.open(QIODevice::ReadOnly); }, &lacked)) {
            result.error = file.errorString();
            if (lacked)
                result.picture.whyNotRead = PictureReader::atFileLimitText();
            return result;
        }
        result.data = file.read(maximumFileBytes + 1);
        result.picture = readPreview(result.data, cancel);
        return result;
    };
    const Loaded loaded = co_await onWorker(std::move(load));
    // A newer picture took its place: nobody is shown this one's end.
    if (cancel.isCancelled())
        co_return;
    if (!loaded.error.isNull()) {
        logLine(QStringLiteral("❌ Failed to load local image: ") + loaded.error);
        if (zone)
            zone->showWhyNotTaken(loaded.picture.whyNotRead);
        co_return;
    }
    const QByteArray& data = loaded.data;
    const QImage& image = loaded.picture.image;
    if (loaded.picture.verdict == PictureReader::Verdict::tooLarge) {
        logLine(QStringLiteral("❌ Image file too large to read: %1x%2 pixels")
                    .arg(loaded.picture.size.width())
                    .arg(loaded.picture.size.height()));
        co_return;
    }
    if (loaded.picture.verdict == PictureReader::Verdict::tookTooLong) {
        logLine(QStringLiteral("❌ ") + PictureReader::tookTooLongText());
        co_return;
    }
    if (image.isNull()) {
        logLine(QStringLiteral("❌ File is not a valid image"));
        if (zone)
            zone->showWhyNotTaken(loaded.picture.whyNotRead);
        co_return;
    }
    logLine(QStringLiteral("✅ Loaded local image (%1 bytes)").arg(data.size()));
    if (!viewModel)
        co_return;
    if (zone) {
        // The check's decode is the preview's.
        zone->m_decoded = image;
        zone->m_decodedSource = data;
    }
    viewModel->setSelectedImageData(data);
    viewModel->setSelectedImageURL(fileUrl);
    if (zone)
        zone->returnFocusToOverlay();
}

void ImageDropZoneView::showWhyNotTaken(const QString& why)
{
    // Only a cause the user can do nothing about in the picture: a picture
    // that is none is told by the field staying empty, as before.
    if (why.isEmpty())
        return;
    m_whyNotTaken->setText(why);
    m_whyNotTaken->show();
}

void ImageDropZoneView::clearWhyNotTaken()
{
    m_whyNotTaken->clear();
    m_whyNotTaken->hide();
}

void ImageDropZoneView::returnFocusToOverlay()
{
    QWidget* panel = window();
    if (!panel || panel == this)
        return;
    panel->raise();
    panel->activateWindow();
    logLine(QStringLiteral("✅ Returned focus to card overlay"));
}

} // namespace cardora
