// The update feed: a JSON object with the latest release, compared with the
// running version.
#include "FuzzSupport.h"

#include "platform/FeedUpdater.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);
    const auto feed = FeedUpdater::parseFeed(body);
    if (const auto* release = std::get_if<FeedUpdater::Release>(&feed)) {
        const QString scheme = release->downloadUrl.scheme();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
            std::abort();
        // Never both newer and older.
        if (FeedUpdater::isNewer(release->version, QStringLiteral("1.4.2"))
            && FeedUpdater::isNewer(QStringLiteral("1.4.2"), release->version))
            std::abort();
    }
    const QString text = QString::fromUtf8(body);
    if (FeedUpdater::isNewer(text, text))
        std::abort();
    return 0;
}
