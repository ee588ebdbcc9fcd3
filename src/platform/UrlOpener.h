#pragma once

class QUrl;

namespace cardora {

// Opens addresses (web pages, mail) with the desktop's default handler.
class UrlOpener {
public:
    virtual ~UrlOpener();

    // Hands the address over; whether a handler took it is not known.
    virtual void open(const QUrl& url) = 0;
};

} // namespace cardora
