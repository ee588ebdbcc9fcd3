#pragma once

#include <QString>

namespace cardora {

// Reading the AI's answer to "are these two texts one label?".
class GroupingAnswer {
public:
    // Yes when the reply holds the word YES on its own, in any case:
    // "Answer: yes." says yes; "eyes" and "yesterday" do not.
    static bool isYes(const QString& reply);
};

} // namespace cardora
