#pragma once

#include <QString>

namespace cardora {

// One card of a Quizlet export: both texts non-empty and trimmed.
struct QuizletCard {
    QString term;
    QString definition;

    friend bool operator==(const QuizletCard&, const QuizletCard&) = default;
};

} // namespace cardora
