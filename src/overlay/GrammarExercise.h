#pragma once

#include <QString>

#include <optional>

namespace cardora {

// The text work of a grammar exercise: the question made from a sentence and
// the phrase the user picked, and the sentence behind an answer field that
// already carries its audio.
class GrammarExercise {
public:
    // The question for "order" and "choice"; for "form" the base question
    // before the base form is known. Nothing when the phrase is not in the
    // sentence. Types other than the three are built like "choice".
    static std::optional<QString> question(const QString& sentence, const QString& phrase, const QString& type);
    // The sentence without the audio line the builder appends
    // ("\n\n[sound:…]" or "\n\n(Generating audio...)").
    static QString sentenceOf(const QString& answerText);
    // Finishes a "form" question with the base form (or the phrase).
    static QString withBaseForm(const QString& baseQuestion, const QString& baseForm);

    static inline const QString loading = QStringLiteral("\n(loading...)");
    static inline const QString generatingAudio = QStringLiteral("\n\n(Generating audio...)");
};

} // namespace cardora
