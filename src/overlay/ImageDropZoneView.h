#pragma once

#include <QByteArray>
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
// dropped.
class ImageDropZoneView : public QWidget {
    Q_OBJECT
public:
    explicit ImageDropZoneView(OverlayViewModel* viewModel, QWidget* parent = nullptr);

    bool isFocused() const { return m_isFocused; }
    void setFocused(bool focused);
    bool isDragging() const { return m_isDragging; }
    bool isLoading() const { return m_isLoading; }

    // Takes the first usable item of a drop; false when it offers none.
    bool handleImageDrop(const QMimeData* mime);
    void downloadImage(const QUrl& url);
    void loadLocalImage(const QUrl& fileUrl);

    static constexpr qint64 maximumFileBytes = 25 * 1024 * 1024;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragging(bool dragging);
    void setLoading(bool loading);
    void refresh();
    void returnFocusToOverlay();
    static bool offersImage(const QMimeData* mime);
    static QCoro::Task<void> runDownload(QPointer<ImageDropZoneView> zone, QPointer<OverlayViewModel> viewModel, QUrl url);

    QPointer<OverlayViewModel> m_viewModel;
    bool m_isFocused = false;
    bool m_isDragging = false;
    bool m_isLoading = false;
    QStackedLayout* m_pages;
    SymbolLabel* m_placeholder;
    QWidget* m_loadingPage;
    QWidget* m_previewPage;
    QLabel* m_preview;
    ChromelessButton* m_remove;
};

} // namespace cardora
