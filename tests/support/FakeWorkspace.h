/*
 * Reports as frontmost whatever application the test has put in the field, or none by default.
 */
#pragma once

#include "platform/Workspace.h"

namespace cardora::test {

class FakeWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmost;

    std::optional<RunningApplication> frontmostApplication() override { return frontmost; }

    // Builds a value for that field; an omitted bundle stays empty and the process number is 4242.
    static RunningApplication app(std::optional<QString> name, std::optional<QString> bundle = std::nullopt,
                                  qint64 pid = 4242)
    {
        RunningApplication a;
        a.localizedName = std::move(name);
        a.bundleIdentifier = std::move(bundle);
        a.processIdentifier = pid;
        return a;
    }
};

} // namespace cardora::test
