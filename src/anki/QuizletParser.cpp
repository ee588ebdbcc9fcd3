/*
 * Turns the text of a Quizlet export into term and definition pairs. parseQuizletExport trims the
 * text, lets detectQuizletFormat choose a layout and hands the text to the parser for that layout.
 * The parsers cut it into records, log and skip the bad ones, and may return an empty list, which
 * parseQuizletExport turns into an error. No state is kept between calls, so the steps can also be
 * used one by one.
 */
#include "anki/QuizletParser.h"

#include "anki/QuizletImportError.h"
#include "base/Log.h"

namespace cardora {

namespace {
const QString customCardSeparator = QStringLiteral("-+-");
const QString customFieldSeparator = QStringLiteral("-*-");
const QChar tab = u'\t';
} // namespace

// The tab needs its own test because Unicode files it under control characters, not under space
// separators. A no-break space is a separator, so it is trimmed like a plain one.
bool QuizletParser::isWhitespace(QChar c)
{
    return c == tab || c.category() == QChar::Separator_Space;
}

bool QuizletParser::isNewline(QChar c)
{
    switch (c.unicode()) {
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

namespace {
// Narrows the half-open range [begin, end) from both sides. Text made up wholly of stripped
// characters ends with begin equal to end and gives an empty string.
template <typename Predicate>
QString trimmedBy(const QString& text, Predicate strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

QString QuizletParser::trimWhitespace(const QString& text)
{
    return trimmedBy(text, [](QChar c) { return isWhitespace(c); });
}

QString QuizletParser::trimWhitespaceAndNewlines(const QString& text)
{
    return trimmedBy(text, [](QChar c) { return isWhitespace(c) || isNewline(c); });
}

QStringList QuizletParser::splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // CR and LF each end a line, so "a\r\nb" gives "a", "" and "b". The parsers skip the blank
        // line, but the line numbers they log count it.
        if (isNewline(text.at(i))) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    // The rest after the last newline is a line too, so empty text gives one empty line.
    lines.append(text.mid(start));
    return lines;
}

QList<QuizletCard> QuizletParser::parseQuizletExport(const QString& text)
{
    const QString trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        throw QuizletImportError(QuizletImportError::Kind::EmptyInput);

    QList<QuizletCard> cards;
    switch (detectQuizletFormat(trimmed)) {
    case QuizletExportFormat::Custom:
        cards = parseCustomDelimited(trimmed);
        break;
    case QuizletExportFormat::Tab:
        cards = parseTabDelimited(trimmed);
        break;
    case QuizletExportFormat::Csv:
        cards = parseCSV(trimmed);
        break;
    case QuizletExportFormat::Unrecognized:
        throw QuizletImportError(QuizletImportError::Kind::InvalidFormat);
    }
    // The parsers drop bad records without throwing, so a recognized layout can still end with
    // nothing.
    if (cards.isEmpty())
        throw QuizletImportError(QuizletImportError::Kind::NoCardsFound);
    logLine(QStringLiteral("✅ Parsed %1 cards from Quizlet export").arg(cards.size()));
    return cards;
}

QuizletExportFormat QuizletParser::detectQuizletFormat(const QString& text)
{
    // Tested first, because the terms of a custom export may themselves hold tabs or commas, which
    // the line test below would take for another layout. Both marks must occur.
    if (text.contains(customFieldSeparator) && text.contains(customCardSeparator))
        return QuizletExportFormat::Custom;
    for (const QString& line : splitLines(text)) {
        if (trimWhitespace(line).isEmpty())
            continue;
        // Only the first non-blank line decides.
        if (line.contains(tab))
            return QuizletExportFormat::Tab;
        // The tab has been ruled out before the comma is tried, so "Hund\tdog, hound" counts as
        // tab separated although it has a comma.
        if (line.contains(u','))
            return QuizletExportFormat::Csv;
        return QuizletExportFormat::Unrecognized;
    }
    return QuizletExportFormat::Unrecognized;
}

QList<QuizletCard> QuizletParser::parseCustomDelimited(const QString& text)
{
    QList<QuizletCard> cards;
    const QStringList chunks = text.split(customCardSeparator);
    for (qsizetype index = 0; index < chunks.size(); ++index) {
        const qsizetype number = index + 1;
        const QString chunk = trimWhitespaceAndNewlines(chunks.at(index));
        // A separator at the end of the text leaves an empty last chunk, which is no error and is
        // passed over without a log line.
        if (chunk.isEmpty())
            continue;
        const QStringList pieces = chunk.split(customFieldSeparator);
        if (pieces.size() < 2) {
            logLine(QStringLiteral("⚠️ Skipping card %1: missing -*- separator").arg(number));
            continue;
        }
        const QString term = trimWhitespaceAndNewlines(pieces.at(0));
        // Pieces after the second are ignored: "a-*-b-*-c" gives the card a / b.
        const QString definition = trimWhitespaceAndNewlines(pieces.at(1));
        if (term.isEmpty() || definition.isEmpty()) {
            logLine(QStringLiteral("⚠️ Skipping card %1: empty term or definition").arg(number));
            continue;
        }
        cards.append({term, definition});
    }
    return cards;
}

// Lines without a tab are carried forward to the next line that has one: "Haus\nHeim\thouse"
// becomes one card with the term "Haus\nHeim" and the definition "house". Text still pending after
// the last line has no definition and gives no card.
QList<QuizletCard> QuizletParser::parseTabDelimited(const QString& text)
{
    QList<QuizletCard> cards;
    QString pendingTerm;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype number = index + 1;
        const QString line = trimWhitespace(lines.at(index));
        if (line.isEmpty())
            continue;
        if (!line.contains(tab)) {
            // A term that spans lines: keep it for the next line with a tab.
            if (!pendingTerm.isEmpty())
                pendingTerm += u'\n';
            pendingTerm += line;
            continue;
        }
        const QStringList pieces = line.split(tab);
        if (pieces.size() < 2) {
            logLine(QStringLiteral("⚠️ Skipping line %1: malformed tab delimiter").arg(number));
            pendingTerm.clear();
            continue;
        }
        if (!pendingTerm.isEmpty())
            pendingTerm += u'\n';
        pendingTerm += pieces.at(0);
        const QString term = trimWhitespaceAndNewlines(pendingTerm);
        const QString definition = trimWhitespace(pieces.at(1));
        // Two tabs in a row, as in "a\t\tb", make the second piece empty, so that line is skipped.
        if (!term.isEmpty() && !definition.isEmpty())
            cards.append({term, definition});
        else
            logLine(QStringLiteral("⚠️ Skipping line %1: empty term or definition").arg(number));
        // Cleared whether or not a card was added, so a rejected term can't run into the next one.
        pendingTerm.clear();
    }
    return cards;
}

QList<QuizletCard> QuizletParser::parseCSV(const QString& text)
{
    QList<QuizletCard> cards;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const qsizetype number = index + 1;
        const QString line = trimWhitespace(lines.at(index));
        if (line.isEmpty())
            continue;
        const QStringList fields = splitCSVLine(line);
        if (fields.size() < 2) {
            logLine(QStringLiteral("⚠️ Skipping line %1: only %2 column(s)").arg(number).arg(fields.size()));
            continue;
        }
        const QString term = trimWhitespace(fields.at(0));
        const QString definition = trimWhitespace(fields.at(1));
        if (term.isEmpty() || definition.isEmpty()) {
            logLine(QStringLiteral("⚠️ Skipping line %1: empty term or definition").arg(number));
            continue;
        }
        cards.append({term, definition});
    }
    return cards;
}

// Walks the line once, and a comma splits only outside quotes. The line "say ""hi""",x gives the
// fields say "hi" and x. A quote that is never closed keeps the later commas of the line in its
// field.
QStringList QuizletParser::splitCSVLine(const QString& line)
{
    QStringList fields;
    QString current;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            if (!inQuotes) {
                inQuotes = true;
            } else if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                current += u'"';
                // Steps over the second quote of the pair, which would otherwise be read as the
                // closing one.
                ++i;
            } else {
                inQuotes = false;
            }
        } else if (c == u',' && !inQuotes) {
            fields.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // No comma follows the last field, so it is added here; an empty line therefore gives one
    // empty field.
    fields.append(current);
    return fields;
}

} // namespace cardora
