#pragma once

#include "platform/Workspace.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <QCoroTask>

namespace cardora {

// Result codes of accessibility queries, by the values the log shows.
namespace axerror {
constexpr int success = 0;
constexpr int failure = -25200;
constexpr int illegalArgument = -25201;
constexpr int invalidUIElement = -25202;
constexpr int invalidUIElementObserver = -25203;
constexpr int cannotComplete = -25204;
constexpr int attributeUnsupported = -25205;
constexpr int actionUnsupported = -25206;
constexpr int notificationUnsupported = -25207;
constexpr int notImplemented = -25208;
constexpr int notificationAlreadyRegistered = -25209;
constexpr int notificationNotRegistered = -25210;
constexpr int apiDisabled = -25211;
constexpr int noValue = -25212;
constexpr int parameterizedAttributeUnsupported = -25213;
constexpr int notEnoughPrecision = -25214;
} // namespace axerror

// What the focused element of an application says about its selection.
struct FocusedSelection {
    int elementError = axerror::success;            // non-zero: no focused element
    int attributeNamesError = axerror::success;
    QStringList attributeNames;                     // for the diagnostics only
    int selectedTextError = axerror::success;
    std::optional<QString> selectedText;            // the value when the query succeeded
};

class Accessibility {
public:
    virtual ~Accessibility();

    // Whether Cardora can see and send keys and read selections.
    virtual bool isTrusted() = 0;
    // The same question, asked so that the system may do what it can to
    // grant it; returns the answer.
    virtual bool requestTrust() = 0;
    // Asks the application's focused element for its selection. Answers
    // within a short time also when the application hangs.
    virtual QCoro::Task<FocusedSelection> focusedSelection(RunningApplication application) = 0;
};

} // namespace cardora
