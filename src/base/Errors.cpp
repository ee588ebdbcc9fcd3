/*
 * Keeps each error's text twice, as a QString and as UTF-8 bytes, so that what() can return a
 * pointer that lives as long as the error.
 */
#include "base/Errors.h"

namespace cardora {

// m_what reads the member, since the parameter is already moved from; m_description must stay
// declared first.
UserFacingError::UserFacingError(QString description)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
{
}

PlatformError::PlatformError(QString description, int code)
    : m_description(std::move(description))
    , m_code(code)
    , m_what(m_description.toUtf8())
{
}

QString describeError(const std::exception& error)
{
    if (const auto* userFacing = dynamic_cast<const UserFacingError*>(&error))
        return userFacing->description();
    if (const auto* platform = dynamic_cast<const PlatformError*>(&error))
        return platform->description();
    return QString::fromUtf8(error.what());
}

} // namespace cardora
