#pragma once

#include "platform/SyntheticKeys.h"

#include <QStringList>

#include <functional>

namespace cardora::test {

// Records the key events; onCopy plays the application's answer to the
// first copy, onFocusCopy to the second.
class FakeSyntheticKeys final : public SyntheticKeys {
public:
    QStringList calls;
    std::function<void()> onCopy;
    std::function<void()> onFocusCopy;
    std::optional<QString> focusFailure;

    void releaseHeldModifiers() override { calls.append(QStringLiteral("release")); }
    void postCopyKeyDown() override { calls.append(QStringLiteral("down")); }
    void postCopyKeyUp() override
    {
        calls.append(QStringLiteral("up"));
        if (onCopy)
            onCopy();
    }
    std::optional<QString> sendCopyToFocusWindow() override
    {
        calls.append(QStringLiteral("focus"));
        if (onFocusCopy)
            onFocusCopy();
        return focusFailure;
    }
};

} // namespace cardora::test
