/*
 * Pairs each failure kind with the fixed sentence the user reads. The lookup is static because the
 * base class needs the text before m_kind is set.
 */
#include "anki/QuizletImportError.h"

namespace cardora {

QuizletImportError::QuizletImportError(Kind kind)
    : UserFacingError(descriptionFor(kind))
    , m_kind(kind)
{
}

QString QuizletImportError::descriptionFor(Kind kind)
{
    switch (kind) {
    case Kind::EmptyInput:
        return QStringLiteral("Please paste your Quizlet export text");
    case Kind::InvalidFormat:
        return QStringLiteral("Could not detect format. Make sure you copied the export correctly.");
    case Kind::NoCardsFound:
        return QStringLiteral("No valid cards found. Check that each line has a term and definition.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace cardora
