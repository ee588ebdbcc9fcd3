// Text a user pastes from Quizlet's export dialog.
#include "FuzzSupport.h"

#include "anki/QuizletImportError.h"
#include "anki/QuizletParser.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::text(data, size);
    try {
        const QList<QuizletCard> cards = QuizletParser::parseQuizletExport(input);
        if (cards.isEmpty())
            std::abort(); // the parser promises at least one card or an error
    } catch (const QuizletImportError&) {
    }
    // The steps on their own, as the parser's callers may use them.
    for (const QString& line : QuizletParser::splitLines(input)) {
        if (QuizletParser::splitCSVLine(line).isEmpty())
            std::abort();
    }
    QuizletParser::parseCSV(input);
    QuizletParser::parseTabDelimited(input);
    QuizletParser::parseCustomDelimited(input);
    return 0;
}
