/*
 * Assembles the system and user prompts of a flashcard draft by joining fixed text pieces with the
 * caller's deck context, source text and current card. The pieces carry their own leading and
 * trailing line breaks, so their order and their edges together decide the layout. The system
 * prompt depends on card type and reverse flag, the user prompt on the reverse flag and the
 * current card. Each piece is a function-local static, built on first use and returned by
 * reference for the rest of the program.
 */
#include "ai/FlashcardPrompts.h"

namespace cardora {

// Order matters: role, patterns, then the deck context, and the output format after it, so that
// free text from the deck does not come between the format rules and the end of the prompt. A
// reverse request for a non-cloze card adds its rules last, since they refer back to "the same
// strict format".
QString FlashcardPrompts::systemPrompt(const QString& cardType, const QString& deckContext, bool isReverse)
{
    // The two line breaks belong to the context because the piece before it ends without one;
    // joined directly, the context would run on from the last rule.
    const QString context = deckContext.isEmpty() ? QString() : QStringLiteral("\n\n") + deckContext;
    // The comparison is case-sensitive, so "cloze" gets the basic prompt. This branch returns
    // before isReverse is looked at.
    if (cardType == QLatin1String("Cloze"))
        return clozeRoleText() + questionPatternsText() + clozeListHandlingText() + context + clozeOutputFormatText();
    QString prompt = basicRoleText() + questionPatternsText() + context + basicOutputFormatText();
    if (isReverse)
        prompt += reverseModeText();
    return prompt;
}

// Takes no card type, so a reverse request for a cloze card still gets the inverted wording here
// while its system prompt stays the ordinary cloze one.
QString FlashcardPrompts::userPrompt(const QString& text, bool isReverse,
                                     const std::optional<QString>& currentQuestion,
                                     const std::optional<QString>& currentAnswer)
{
    // Tests presence, not content. With question "What is X?" and answer "Y" the text continues
    // "QUESTION: What is X?", then "ANSWER: Y" on the next line, then the source after an empty
    // line. If just one of the two is given, the ordinary form is used and the given one is
    // dropped.
    if (isReverse && currentQuestion && currentAnswer) {
        return reverseUserPromptText() + *currentQuestion + QStringLiteral("\nANSWER: ") + *currentAnswer
            + QStringLiteral("\n\nSource text:\n\n") + text;
    }
    return userPromptText() + text;
}

const QString& FlashcardPrompts::clozeRoleText()
{
    // The closing empty line separates this piece from the question patterns, which start without
    // a line break of their own.
    static const QString text = QStringLiteral(
        "ROLE: Expert at creating spaced-repetition flashcards.\n"
        "\n"
        "CORE RULES: Minimal info per card. Use cloze for sentence-embedded recall. Split lists into atomic items (except explicit 2-4 item sets). Keep concise.\n"
        "\n");
    return text;
}

const QString& FlashcardPrompts::basicRoleText()
{
    static const QString text = QStringLiteral(
        "ROLE: Expert at creating spaced-repetition flashcards.\n"
        "\n"
        "CORE RULES: One concise Q, one short A. Split lists into atomic items (except explicit 2-4 item sets where you MAY ask \"What are the N...?\"). Unambiguous Q, minimal context.\n"
        "\n");
    return text;
}

const QString& FlashcardPrompts::questionPatternsText()
{
    // Shared by the cloze and basic prompts, so an edit here changes both. It ends without a line
    // break; whatever follows must bring its own.
    static const QString text = QStringLiteral(
        "QUESTION PATTERNS (infer from text structure):\n"
        "1. COMPARISON: \"What is the difference between X and Y?\" when text contrasts concepts\n"
        "2. DEFINITION: \"What is X?\" when defining a term\n"
        "3. FUNCTION: \"What does X do?\" when describing purpose/role\n"
        "4. PROCESS: \"How do you X?\" when describing steps/sequence\n"
        "5. LIST: \"What are the N types of X?\" when text explicitly states N items (2-4)\n"
        "6. CAUSE/EFFECT: \"What causes X?\" when showing causation\n"
        "7. DATE/TIME: \"When did X occur?\" when temporal info present\n"
        "8. LOCATION: \"Where is X?\" when spatial info present\n"
        "9. COMMAND: \"What is the command for X?\" when syntax/shortcuts\n"
        "10. PROPERTY: \"What is the X of Y?\" when describing attributes\n"
        "\n"
        "Priority: comparison > function > command > definition. Maintain Wozniak principles.");
    return text;
}

const QString& FlashcardPrompts::clozeListHandlingText()
{
    // Starts with two line breaks to leave an empty line after the patterns. The dashes and
    // ellipses are not ASCII, so the file has to stay UTF-8 for the compiler to read them
    // correctly.
    static const QString text = QStringLiteral(
        "\n"
        "\n"
        "LIST HANDLING:\n"
        "- If the source contains a list/set (commas, bullets, numbered items):\n"
        "  - Default: produce one atomic cloze for a single element.\n"
        "  - EXCEPTION: If the source explicitly presents a small closed list (2–4 items) with a clear cardinality\n"
        "    (e.g., \"the two types are A and B\", \"the four stages are …\"), you MAY output one card phrased as\n"
        "    \"What are the [N] …?\" with all items clozed or minimally presented; prefer also splitting into N\n"
        "    atomic items in separate cards. Keep at most 1–2 clozes per item.\n"
        "\n"
        "CLOZE SYNTAX:\n"
        "- Use {{c1::...}} (and optional {{c2::...}}).\n"
        "- 1–2 clozes maximum per item.");
    return text;
}

const QString& FlashcardPrompts::clozeOutputFormatText()
{
    // The single leading line break puts this heading directly under the list rules or the deck
    // context, with no empty line between. ANSWER may be empty for a cloze card, unlike in the
    // basic format.
    static const QString text = QStringLiteral(
        "\n"
        "OUTPUT FORMAT (STRICT):\n"
        "QUESTION: <text with {{c1::..}} (and optional {{c2::..}})>\n"
        "ANSWER: <optional brief explanation or empty>\n"
        "\n"
        "Keep text minimal and cloze only the essential term.");
    return text;
}

const QString& FlashcardPrompts::basicOutputFormatText()
{
    // Uses the same QUESTION and ANSWER labels as the cloze format, so replies of both card types
    // have one layout.
    static const QString text = QStringLiteral(
        "\n"
        "OUTPUT FORMAT (STRICT):\n"
        "QUESTION: <single line or minimal lines>\n"
        "ANSWER: <single, short answer>\n"
        "\n"
        "Questions must be unambiguous; answers may contain a short closed list (2–4 items) only when explicitly marked by the source.");
    return text;
}

const QString& FlashcardPrompts::reverseModeText()
{
    // Appended after the basic output format, hence the leading line break and the closing
    // reference to a format already given.
    static const QString text = QStringLiteral(
        "\n"
        "REVERSE MODE:\n"
        "Rephrase the card to ask for the complementary information:\n"
        "- If the current QUESTION asks for the name/identifier, ask for the definition/purpose instead\n"
        "- If the current QUESTION asks for the definition/purpose, ask for the name/identifier instead\n"
        "Keep Wozniak minimal-information rules. Output the same strict format.");
    return text;
}

const QString& FlashcardPrompts::userPromptText()
{
    // Must end with the empty line after "Source text:", because userPrompt appends the text
    // directly.
    static const QString text = QStringLiteral(
        "Create a flashcard from this text. Infer the appropriate question type based on the text structure (comparison, relationship, definition, list, property, command, etc.). Follow Wozniak's minimal information principle, but recognize when the user is highlighting a comparison or relationship.\n"
        "\n"
        "Source text:\n"
        "\n");
    return text;
}

const QString& FlashcardPrompts::reverseUserPromptText()
{
    // Ends in the middle of a line, after "QUESTION: ", because userPrompt appends the current
    // question there and adds the answer and source headings itself. A line break or further text
    // at the end would break that layout.
    static const QString text = QStringLiteral(
        "Create a flashcard with inverted focus from the original text. Prefer one atomic fact; if the text includes a list/enumeration, split into atomic items. EXCEPTION: when the source explicitly states a small closed list of 2–4 items (e.g., “the two types are …”), you MAY produce one question of the form \"What are the [N] …?\" containing all items.\n"
        "\n"
        "CURRENT CARD (to invert):\n"
        "QUESTION: ");
    return text;
}
} // namespace cardora
