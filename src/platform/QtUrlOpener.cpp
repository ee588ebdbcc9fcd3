/*
 * Forwards an address to Qt's desktop services and reports nothing back.
 */
#include "platform/QtUrlOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace cardora {

void QtUrlOpener::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace cardora
