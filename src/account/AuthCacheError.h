/*
 * An error type whose private constructor leaves creation to its static makers, so a kind cannot
 * be paired with another text.
 */
#pragma once

#include "base/Errors.h"

namespace cardora {

class AuthCacheError : public UserFacingError {
public:
    enum class Kind { NotAuthenticated, ProfileNotFound };

    static AuthCacheError notAuthenticated();
    static AuthCacheError profileNotFound();

    Kind kind() const { return m_kind; }

private:
    AuthCacheError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
