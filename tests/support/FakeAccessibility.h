/*
 * Answers accessibility queries from fields the test sets, and records how often trust was asked
 * about and which applications were queried.
 */
#pragma once

#include "platform/Accessibility.h"

#include <QList>

namespace cardora::test {

// Scripted trust and focused selection.
class FakeAccessibility final : public Accessibility {
public:
    bool trusted = true;
    FocusedSelection selection;
    int trustQueries = 0;
    int trustRequests = 0;
    QList<RunningApplication> askedFor;

    bool isTrusted() override
    {
        ++trustQueries;
        return trusted;
    }
    bool requestTrust() override
    {
        // Asking does not grant trust: the answer stays whatever the test put in `trusted`.
        ++trustRequests;
        return trusted;
    }
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication application) override
    {
        askedFor.append(application);
        co_return selection;
    }

    static FocusedSelection selected(const QString& text)
    {
        // The attribute names are filled in whatever the text, so an empty selection still lists
        // AXSelectedText.
        FocusedSelection s;
        s.attributeNames = {QStringLiteral("AXRole"), QStringLiteral("AXValue"), QStringLiteral("AXSelectedText")};
        s.selectedText = text;
        return s;
    }
};

} // namespace cardora::test
