#pragma once

namespace cardora::test {

// Built with AddressSanitizer: its shadow memory leaves no memory limit to
// hold, and code it watches runs several times slower.
constexpr bool builtWithAddressSanitizer()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace cardora::test
