#pragma once

#include <QIcon>
#include <QSize>
#include <QString>

class QMenu;

namespace cardora {

// The app's face in the panel: an icon with a menu. It has no window of its
// own, so the menu must exist even where the desktop shows no tray.
class StatusItem {
public:
    virtual ~StatusItem();

    // What the item shows; the last call wins.
    virtual void setImage(const QIcon& image, QSize size) = 0;
    virtual void setSymbol(const QIcon& symbol, int pointSize, const QString& accessibilityDescription) = 0;
    virtual void setTitle(const QString& title) = 0;

    // The item does not own the menu.
    virtual void setMenu(QMenu* menu) = 0;
    virtual QMenu* menu() const = 0;

    // Takes the item out of the panel; the menu stays.
    virtual void remove() = 0;
};

} // namespace cardora
