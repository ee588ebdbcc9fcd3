#pragma once

#include "anki/QuizletCard.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cardora {

enum class QuizletExportFormat { Custom, Tab, Csv, Unrecognized };

// Reads the text a user copies from Quizlet's export dialog: the custom
// layout ("-*-" between term and definition, "-+-" between cards), tab
// separated lines, or comma separated lines with double-quote quoting.
// Malformed cards are skipped with a log line; only the whole input fails.
class QuizletParser {
public:
    // Never empty; throws QuizletImportError.
    static QList<QuizletCard> parseQuizletExport(const QString& text);

    // The steps, on text already trimmed of whitespace and newlines.
    static QuizletExportFormat detectQuizletFormat(const QString& text);
    static QList<QuizletCard> parseCustomDelimited(const QString& text);
    static QList<QuizletCard> parseTabDelimited(const QString& text);
    static QList<QuizletCard> parseCSV(const QString& text);
    // At least one field; nothing is trimmed.
    static QStringList splitCSVLine(const QString& line);

    // Character classes of the export: whitespace is Unicode Zs plus the tab;
    // newlines are LF, VT, FF, CR, NEL, LS and PS.
    static bool isWhitespace(QChar c);
    static bool isNewline(QChar c);
    static QString trimWhitespace(const QString& text);
    static QString trimWhitespaceAndNewlines(const QString& text);
    // Splits at every single newline character, keeping empty lines.
    static QStringList splitLines(const QString& text);
};

} // namespace cardora
