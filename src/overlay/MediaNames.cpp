/*
 * Turns codes, words and sentences into pieces of media file names, with "unknown" standing in
 * where a code or word yields nothing usable.
 */
#include "overlay/MediaNames.h"

#include "base/Graphemes.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace cardora {

QString MediaNames::safeCode(const QString& code)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return allowed.match(code).hasMatch() ? code : QStringLiteral("unknown");
}

QString MediaNames::cleanWord(const QString& word)
{
    QString kept;
    for (const QChar c : word)
        if (c.isLetterOrNumber())
            kept.append(c);
    kept = kept.left(wordLimit);
    return kept.isEmpty() ? QStringLiteral("unknown") : kept;
}

QString MediaNames::shortHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(8));
}

QString MediaNames::sentenceAudioSuffix(const QString& sentence, const QString& gender)
{
    const QString voice = safeCode(gender);
    // A sentence of exactly 50 graphemes still gets the bare voice; at 51 the voice "female"
    // becomes "female_" and eight hash digits.
    if (graphemes::count(sentence) <= wordLimit)
        return voice;
    return voice + u'_' + shortHash(sentence.toUtf8());
}

} // namespace cardora
