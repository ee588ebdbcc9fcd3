/*
 * Builds Anki field text in steps that must run in a fixed order: escaping first, markup
 * afterwards.
 */
#include "anki/NoteFieldText.h"

namespace cardora {

QString NoteFieldText::escaped(const QString& text)
{
    // One pass over the input, so an entity just written is not escaped again: "a<b" gives
    // "a&lt;b", not "a&amp;lt;b".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString NoteFieldText::withLineBreaks(const QString& fieldText)
{
    QString out = fieldText;
    return out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

QString NoteFieldText::fromText(const QString& text)
{
    // In the reverse order the inserted "<br>" would itself be escaped and show as text.
    return withLineBreaks(escaped(text));
}

QString NoteFieldText::imageTag(const QString& fileName)
{
    // The name sits in an attribute: a quote must not end it.
    return QStringLiteral("<img src=\"") + fileName.toHtmlEscaped() + QStringLiteral("\">");
}

QString NoteFieldText::soundTag(const QString& fileName)
{
    return QStringLiteral("[sound:") + fileName + QLatin1Char(']');
}

} // namespace cardora
