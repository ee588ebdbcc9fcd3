#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace cardora {

// The symbols the windows show, by the names the pages use
// ("checkmark.circle.fill"). Each name maps to an icon of the freedesktop
// Adwaita theme, or to one of our own drawings in resources/symbols where the
// theme has nothing close, and is drawn in one colour. This table is the only
// place that knows the mapping.
class Symbols {
public:
    // Every name the table knows, sorted.
    static QStringList names();
    static bool contains(const QString& name);

    // The symbol as it sits next to text of the given pixel size, in the
    // given colour. Unknown names give an empty pixmap (and a warning once).
    static QPixmap pixmap(const QString& name, int pixelSize, const QColor& color, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, const QColor& color);

    // Where the name's drawing comes from: "theme:<icon name>" or
    // "resource:<file>", with "+circle" when it is cut out of a disc.
    static QString source(const QString& name);
};

// A label that shows one symbol and redraws it when its name, size or
// colour changes.
class SymbolLabel : public QLabel {
    Q_OBJECT
public:
    SymbolLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& name);
    void setColor(const QColor& color);
    void setPixelSize(int pixelSize);
    QString symbol() const { return m_name; }
    QColor color() const { return m_color; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void render();

    QString m_name;
    int m_pixelSize;
    QColor m_color;
};

} // namespace cardora
