#pragma once

#include <QString>

#include <optional>

namespace cardora {

// What an update check reports, told by role. Every check ends with
// didFinishUpdateCycle after one of the other two.
class UpdaterDelegate {
public:
    enum class CheckKind { userInitiated, background };

    virtual ~UpdaterDelegate();
    virtual void didNotFindUpdate(const std::optional<QString>& error) = 0;
    virtual void didFindValidUpdate(const QString& version) = 0;
    virtual void didFinishUpdateCycle(CheckKind kind, const std::optional<QString>& error) = 0;
};

} // namespace cardora
