/*
 * Builds the two errors a cache refresh throws, pairing a kind that code can test with a text
 * handed to the user-facing base.
 */
#include "account/AuthCacheError.h"

namespace cardora {

AuthCacheError::AuthCacheError(Kind kind, QString description)
    : UserFacingError(std::move(description))
    , m_kind(kind)
{
}

AuthCacheError AuthCacheError::notAuthenticated()
{
    return {Kind::NotAuthenticated, QStringLiteral("User not authenticated")};
}

AuthCacheError AuthCacheError::profileNotFound()
{
    return {Kind::ProfileNotFound, QStringLiteral("User profile not found")};
}

} // namespace cardora
