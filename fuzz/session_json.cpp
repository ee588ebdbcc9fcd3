// Account JSON from the backend and from the disk: sessions (token replies
// and the stored copy), users, user profiles and the cached sign-in record.
#include "FuzzSupport.h"

#include "account/CachedAuthData.h"
#include "account/UserProfile.h"
#include "base/Errors.h"
#include "platform/BackendClient.h"

#include <QJsonDocument>

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonObject object = QJsonDocument::fromJson(fuzz::bytes(data, size)).object();
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

    for (const auto& session : {BackendSession::fromJson(object, now), BackendSession::fromAnswer(object, now)}) {
        if (!session)
            continue;
        session->expiresWithin(now, 10);
        // What is stored must read back as the same session.
        const auto back = BackendSession::fromJson(session->toJson(), now);
        if (!back || *back != *session)
            std::abort();
    }
    BackendUser::fromJson(object);
    if (const auto cached = CachedAuthData::fromJson(object))
        CachedAuthData::fromJson(cached->toJson());
    try {
        const UserProfile profile = UserProfile::fromJson(object);
        profile.toJson();
    } catch (const PlatformError&) {
    }
    return 0;
}
