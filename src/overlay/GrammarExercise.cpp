/*
 * Cuts the first exact occurrence of a phrase out of a sentence and builds the question from the
 * two remaining parts, by exercise type. A "form" question takes two steps: question leaves the
 * gap, and withBaseForm later appends the hint line.
 */
#include "overlay/GrammarExercise.h"

#include <QRegularExpression>

namespace cardora {

std::optional<QString> GrammarExercise::question(const QString& sentence, const QString& phrase, const QString& type)
{
    const qsizetype at = sentence.indexOf(phrase, 0, Qt::CaseSensitive);
    // An empty phrase is found at index 0, so it needs its own test.
    if (phrase.isEmpty() || at < 0)
        return std::nullopt;
    const QString before = sentence.left(at);
    const QString after = sentence.mid(at + phrase.size());
    const QString kind = type.toLower();
    if (kind == QStringLiteral("order")) {
        QString joined = before + after;
        while (joined.contains(QStringLiteral("  ")))
            joined.replace(QStringLiteral("  "), QStringLiteral(" "));
        // Spaces and tabs only: a line break at either end stays.
        qsizetype start = 0;
        qsizetype end = joined.size();
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (start < end && blank(joined.at(start)))
            ++start;
        while (end > start && blank(joined.at(end - 1)))
            --end;
        return joined.mid(start, end - start) + QStringLiteral("\n(") + phrase + u')';
    }
    if (kind == QStringLiteral("form"))
        return before + QStringLiteral("___") + after;
    return before + u'_' + after;
}

QString GrammarExercise::sentenceOf(const QString& answerText)
{
    // Anchored at the end, so a sound tag inside the sentence stays.
    static const QRegularExpression audioLine(
        QStringLiteral("\\n\\n(\\[sound:[^\\]\\n]*\\]|\\(Generating audio\\.\\.\\.\\))$"));
    QString sentence = answerText;
    sentence.remove(audioLine);
    return sentence;
}

QString GrammarExercise::withBaseForm(const QString& baseQuestion, const QString& baseForm)
{
    return baseQuestion + QStringLiteral("\n(") + baseForm + u')';
}

} // namespace cardora
