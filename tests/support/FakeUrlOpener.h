#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QUrl>

namespace cardora::test {

// Keeps the addresses it was asked to open, instead of a browser.
class FakeUrlOpener final : public UrlOpener {
public:
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened << url; }
};

} // namespace cardora::test
