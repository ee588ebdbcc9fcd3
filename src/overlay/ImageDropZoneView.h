#pragma once

#include "base/PictureReader.h"
#include "platform/IsolatedPictureReader.h"

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QMimeData;
class QStackedLayout;

namespace cardora {

class ChromelessButton;
class OverlayViewModel;
class SymbolLabel;

// The editor's target for one picture: a web link (downloaded), a picture
// file (read) or the picture itself. It holds the picture in the card's
// view model, shows a preview with "Remove", and a progress line while a
// link downloads. A result that arrives after its card was replaced is
// dropped, and a new picture (or none) cancels the read of the one before:
// its helper is ended at once instead of holding up the new one.
class ImageDropZoneView : public QWidget {
    Q_OBJECT
public:
    explicit ImageDropZoneView(OverlayViewModel* viewModel, QWidget* parent = nullptr);

    bool isFocused() const { return m_isFocused; }
    void setFocused(bool focused);
    bool isDragging() const { return m_isDragging; }
    bool isLoading() const { return m_isLoading; }

    // Takes the first usable item of a drop; false when it offers none.
    // `fromThisApp`: dragged from a window of this process.
    bool handleImageDrop(const QMimeData* mime, bool fromThisApp = false);
    void downloadImage(const QUrl& url);
    void loadLocalImage(const QUrl& fileUrl);

    static constexpr qint64 maximumFileBytes = 25 * 1024 * 1024;
    // The longest side a preview is decoded at.
    static constexpr int previewLimit = 1600;
    // How many pictures the zone has decoded (once per picture, never per
    // resize; a dropped file's check is its preview's decode).
    int decodeCount() const { return m_decodeCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);
    void setLoading(bool loading);
    void imageDataChanged();
    void refresh();
    static PictureReader::Result readPreview(const QByteArray& data, const PictureReadCancel& cancel);
    // The preview of a picture, read on a worker.
    static QCoro::Task<PictureReader::Result> decode(QByteArray data, PictureReadCancel cancel);
    static QCoro::Task<void> showDecoded(QPointer<ImageDropZoneView> self, quint64 generation, QByteArray data,
                                         PictureReadCancel cancel);
    static QCoro::Task<void> useLocalImage(QPointer<ImageDropZoneView> zone, QPointer<OverlayViewModel> viewModel,
                                           QString path, QUrl fileUrl, PictureReadCancel cancel);
    void returnFocusToOverlay();
    // A picture that was no picture because none can be read on this
    // system says so in the zone, until the next picture or drop.
    void showWhyNotTaken(const QString& why);
    void clearWhyNotTaken();
    static bool offersImage(const QMimeData* mime);
    static QCoro::Task<void> runDownload(QPointer<ImageDropZoneView> zone, QPointer<OverlayViewModel> viewModel, QUrl url,
                                         PictureReadCancel cancel, quint64 download);
    // The read of the zone's newest picture; the one before is cancelled.
    PictureReadCancel nextRead();

    QPointer<OverlayViewModel> m_viewModel;
    // The picture decoded once, at most previewLimit on its longest side.
    QImage m_decoded;
    QByteArray m_decodedSource;   // the bytes m_decoded was made from
    quint64 m_decodeGeneration = 0;
    PictureReadCancel m_read;
    quint64 m_download = 0; // the newest download, which owns the progress line
    int m_decodeCount = 0;
    bool m_isFocused = false;
    bool m_isDragging = false;
    bool m_isLoading = false;
    QStackedLayout* m_pages;
    SymbolLabel* m_placeholder;
    QLabel* m_whyNotTaken;
    QWidget* m_loadingPage;
    QWidget* m_previewPage;
    QLabel* m_preview;
    ChromelessButton* m_remove;
};

} // namespace cardora
