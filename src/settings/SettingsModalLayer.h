#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>

namespace cardora {

// A panel over the settings window: the window dimmed behind it (a click on
// the dimmed part runs onBackdropClick) and the panel centred at a fixed
// size, on rounded corners with a shadow. The layer fills its parent. A
// press on the panel's own background is left to the window, which it moves.
class SettingsModalLayer : public QWidget {
    Q_OBJECT
public:
    SettingsModalLayer(QWidget* content, QSize contentSize, std::function<void()> onBackdropClick,
                       QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    QRect contentGeometry() const;

    static constexpr int cornerRadius = 24;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_frame;
    QPointer<QWidget> m_content;
    QSize m_contentSize;
    std::function<void()> m_onBackdropClick;
};

} // namespace cardora
