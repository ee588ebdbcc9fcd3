#pragma once

#include "base/Errors.h"

namespace cardora {

// Why a pasted Quizlet export as a whole could not be read.
class QuizletImportError : public UserFacingError {
public:
    enum class Kind { EmptyInput, InvalidFormat, NoCardsFound };

    explicit QuizletImportError(Kind kind);
    Kind kind() const { return m_kind; }

    static QString descriptionFor(Kind kind);

private:
    Kind m_kind;
};

} // namespace cardora
