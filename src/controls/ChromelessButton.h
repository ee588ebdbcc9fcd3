#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>

class QTimer;

namespace cardora {

// A button without platform chrome: a row of an optional symbol (or a
// spinning progress indicator while busy) and the text, on an optional
// rounded fill with an optional outline. The text is drawn as plain text.
class ChromelessButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ChromelessButton(const QString& text = {}, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    void setSymbolPixelSize(int pixelSize); // default: the font's pixel size
    void setForeground(const QColor& color);
    void setFill(const QColor& color);
    void setStroke(const QColor& color, qreal width);
    void setRadius(qreal radius);
    void setPadding(const QMargins& padding);
    void setSpacing(int spacing);
    void setUnderlined(bool underlined);
    // Stretches across the width of its column, content centred.
    void setFillsWidth(bool fills);
    // Shows the progress indicator in front of the text (in place of the symbol).
    void setBusy(bool busy);
    void setSpinnerPixelSize(int pixelSize);

    bool isBusy() const { return m_busy; }
    QString symbol() const { return m_symbol; }
    QColor foreground() const { return m_foreground; }
    QColor fillColor() const { return m_fill; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    int iconSide() const;
    bool showsIcon() const;
    QSize contentSize() const;

    QString m_symbol;
    int m_symbolPixelSize = 0;
    QColor m_foreground;
    QColor m_fill = Qt::transparent;
    QColor m_stroke = Qt::transparent;
    qreal m_strokeWidth = 0;
    qreal m_radius = 0;
    QMargins m_padding;
    int m_spacing = 6;
    bool m_busy = false;
    int m_spinnerPixelSize = 13;
    int m_spinnerAngle = 0;
    QTimer* m_spinnerTimer;
};

} // namespace cardora
