#pragma once

#include "platform/UrlOpener.h"

namespace cardora {

// QDesktopServices: xdg-open, or a handler the application registered.
class QtUrlOpener final : public UrlOpener {
public:
    void open(const QUrl& url) override;
};

} // namespace cardora
