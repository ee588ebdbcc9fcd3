#include "ai/AIService.h"

#include "ai/ErrorResponse.h"
#include "ai/Graphemes.h"
#include "platform/Log.h"

namespace cardora {

namespace {
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Spaces and tabs at both ends; line breaks stay.
QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString removeAll(QString text, const QString& label)
{
    return text.remove(label, Qt::CaseSensitive);
}
} // namespace

AIService::Flashcard AIService::parseFlashcardResponse(const QString& reply)
{
    enum class Section { none, question, answer };
    Section open = Section::none;
    QString question;
    QString answer;
    const QString questionLabel = QStringLiteral("QUESTION:");
    const QString answerLabel = QStringLiteral("ANSWER:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        if (line.startsWith(questionLabel)) {
            question = removeAll(line, questionLabel).trimmed();
            open = Section::question;
        } else if (line.startsWith(answerLabel)) {
            answer = removeAll(line, answerLabel).trimmed();
            open = Section::answer;
        } else if (!line.isEmpty() && open != Section::none) {
            QString& target = open == Section::question ? question : answer;
            target += QLatin1Char('\n') + line;
        }
    }
    return {question.trimmed(), answer.trimmed()};
}

AIService::LangCard AIService::parseLangCardResponse(const QString& reply)
{
    LangCard card;
    const QString baseLabel = QStringLiteral("BASE:");
    const QString translationLabel = QStringLiteral("TRANSLATION:");
    const QString translationMarker = QStringLiteral(", TRANSLATION:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        const QString lower = line.toLower();
        if (line.startsWith(baseLabel)) {
            const QString base = trimSpaces(removeAll(line, baseLabel));
            const QString baseLower = base.toLower();
            const bool pinyin = baseLower.contains(QLatin1String(", pinyin:"));
            if (pinyin || baseLower.contains(QLatin1String(", ipa:"))) {
                const QString marker = pinyin ? QStringLiteral(", PINYIN:") : QStringLiteral(", IPA:");
                const qsizetype markerStart = base.indexOf(marker, 0, Qt::CaseInsensitive);
                const qsizetype translationStart = base.indexOf(translationMarker, 0, Qt::CaseInsensitive);
                const qsizetype markerEnd = markerStart + marker.size();
                // A translation marker before the phonetic one leaves no room
                // for a transcription: the line is treated as unreadable.
                if (markerStart < 0 || translationStart < 0 || translationStart < markerEnd) {
                    logLine(QStringLiteral("📝 [DEBUG] Single-line format detected but failed to find ranges"));
                    continue;
                }
                card.baseForm = base.left(markerStart);
                card.transcription = trimSpaces(base.mid(markerEnd, translationStart - markerEnd));
                card.translation = trimSpaces(base.mid(translationStart + translationMarker.size()));
            } else {
                card.baseForm = base;
            }
        } else if (lower.startsWith(QLatin1String("ipa:")) || lower.startsWith(QLatin1String("pinyin:"))) {
            card.transcription = trimSpaces(line.mid(line.indexOf(QLatin1Char(':')) + 1));
        } else if (line.startsWith(translationLabel)) {
            card.translation = trimSpaces(removeAll(line, translationLabel));
        }
    }
    card.baseForm = card.baseForm.trimmed();
    card.transcription = card.transcription.trimmed();
    card.translation = card.translation.trimmed();
    return card;
}

bool AIService::groupingAnswerIsYes(const QString& reply)
{
    const QString answer = reply.trimmed().toUpper();
    if (!answer.startsWith(QLatin1String("YES")))
        return false;
    // "YES." and "YES, THEY DO" say yes; "YESTERDAY" does not.
    return answer.size() == 3 || !answer.at(3).isLetterOrNumber();
}

AIServiceError AIService::errorForStatus(int statusCode, const QByteArray& body)
{
    switch (statusCode) {
    case 400:
    case 404:
    case 500:
    case 502:
    case 503: {
        const auto decoded = ErrorResponse::fromJson(body);
        return AIServiceError::apiError(statusCode, decoded ? decoded->error : QStringLiteral("AI service error"));
    }
    case 401:
        return AIServiceError::missingAPIKey();
    case 429: {
        const auto decoded = ErrorResponse::fromJson(body);
        return AIServiceError::rateLimitExceeded(decoded ? decoded->error : QStringLiteral("Rate limit exceeded"));
    }
    default:
        return AIServiceError::apiError(statusCode, QStringLiteral("Unexpected response"));
    }
}

QString AIService::phoneticFormat(const QString& languageCode)
{
    return languageCode == QLatin1String("zh") ? QStringLiteral("Pinyin") : QStringLiteral("IPA");
}

} // namespace cardora
