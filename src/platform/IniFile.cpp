/*
 * Converts between a map of settings and the INI text that QSettings uses, without going through
 * QSettings. parse checks the bytes, cuts them into logical lines, and turns each into a
 * section-prefixed key and an unescaped value; text it cannot make sense of gives none as a whole,
 * while a typed value it does not build only puts its key in skippedKeys. serialize goes the other
 * way, grouping keys by section and escaping them so that parse reads the same characters back.
 * The two halves mirror each other, so a change to an escape on one side needs its match on the
 * other.
 */
#include "platform/IniFile.h"

#include <QLocale>
#include <QStringDecoder>

namespace cardora::ini {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// UTF-8 as it stands: a byte-order mark inside a value is a character.
QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// Gives 0 to 15, or -1 for a byte that is no hex digit; callers test the sign before they use it.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The file's lines as QSettings splits them: a backslash escapes the next
// byte (a line break too), a quote may span lines, ';' starts a comment
// outside quotes. None when a quote is left open.
std::optional<QList<QByteArray>> logicalLines(const QByteArray& data)
{
    QList<QByteArray> lines;
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (isSpace(data[i]) || data[i] == '\n' || data[i] == '\r'))
            ++i;
        if (i >= n)
            break;
        // '#' opens a comment only here, at the start of a line; later in a line it is ordinary
        // text.
        if (data[i] == ';' || data[i] == '#') {
            while (i < n && data[i] != '\n' && data[i] != '\r')
                ++i;
            continue;
        }
        const qsizetype start = i;
        bool inQuotes = false;
        // Stands when the last line has no line break after it.
        qsizetype end = n;
        while (i < n) {
            const char c = data[i];
            if (c == '\\') {
                // Skips the escaped byte unseen, so \" does not toggle the quotes. A backslash as
                // the last byte carries i one past n, which is why end and i are clamped below.
                i += 2;
                continue;
            }
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (!inQuotes && (c == '\n' || c == '\r')) {
                end = i;
                break;
            } else if (!inQuotes && c == ';') {
                // The line ends before the ';', but i still runs to the line break, or the comment
                // would be read as the next line.
                end = i;
                while (i < n && data[i] != '\n' && data[i] != '\r')
                    ++i;
                break;
            }
            ++i;
        }
        if (inQuotes)
            return std::nullopt;
        lines << data.mid(start, qMin(end, n) - start);
        i = qMin(i, n);
    }
    return lines;
}

QString unescapedKey(const QByteArray& bytes)
{
    const QString key = fromUtf8(bytes);
    QString result;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (c == u'\\') {
            // Keys are stored with '\' for '/', so "Window\Size" becomes "Window/Size".
            result += u'/';
        } else if (c == u'%' && i + 5 < key.size() && key[i + 1] == u'U') {
            bool ok = false;
            // Needs four hex digits: "%U0142" gives the one character U+0142. If they do not
            // parse, the '%' stays as text and the rest is read on as usual.
            const uint code = key.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                result += QChar(char16_t(code));
                // With the loop's own increment this passes all six characters of the escape.
                i += 5;
            } else {
                result += c;
            }
        } else if (c == u'%' && i + 2 < key.size()) {
            bool ok = false;
            const uint code = key.mid(i + 1, 2).toUInt(&ok, 16);
            if (ok) {
                result += QChar(char16_t(code));
                i += 2;
            } else {
                result += c;
            }
        } else {
            result += c;
        }
    }
    return result;
}

// A value with QSettings' escapes, quotes and commas: a string, or a list
// when an unquoted comma occurs.
QVariant unescapedValue(const QByteArray& s)
{
    QString current;
    QStringList list;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    // Length of current that chop may not go below. It protects characters that came from escapes
    // or quotes, so that only plain trailing blanks are trimmed: for "a\t" followed by two spaces
    // the limit is 2 after the escape, the spaces go and the tab stays.
    qsizetype chopLimit = 0;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < n && isSpace(s[i]))
            ++i;
        chopLimit = current.size();
    };
    const auto chop = [&] {
        while (current.size() > chopLimit && (current.back() == u' ' || current.back() == u'\t'))
            current.chop(1);
    };
    skipSpaces();
    while (i < n) {
        const char c = s[i];
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            // i now stands behind the escape letter, where the hex, octal and line-break cases
            // read on.
            const char e = s[i++];
            switch (e) {
            case 'a': current += u'\a'; break;
            case 'b': current += u'\b'; break;
            case 'f': current += u'\f'; break;
            case 'n': current += u'\n'; break;
            case 'r': current += u'\r'; break;
            case 't': current += u'\t'; break;
            case 'v': current += u'\v'; break;
            case '"': case '?': case '\'': case '\\': current += QLatin1Char(e); break;
            case 'x': {
                char16_t value = 0;
                bool any = false;
                // Takes as many hex digits as follow, keeping the low 16 bits. escapedString must
                // therefore escape a hex digit that comes right after such an escape.
                for (; i < n && hexValue(s[i]) >= 0; ++i) {
                    value = char16_t((value << 4) + hexValue(s[i]));
                    any = true;
                }
                if (any)
                    current += QChar(value);
                break;
            }
            case '\n': case '\r':
                // An escaped line break adds nothing and joins the two lines. The second byte is
                // dropped only if it differs from the first, so CR LF counts as one break and LF
                // LF as two.
                if (i < n && (s[i] == '\n' || s[i] == '\r') && s[i] != e)
                    ++i;
                break;
            default:
                // Octal, again as long as digits last: "\101" goes 1, 8, 65 and gives 'A'. An
                // unknown escape letter vanishes together with its backslash.
                if (e >= '0' && e <= '7') {
                    char16_t value = char16_t(e - '0');
                    for (; i < n && s[i] >= '0' && s[i] <= '7'; ++i)
                        value = char16_t((value << 3) + (s[i] - '0'));
                    current += QChar(value);
                }
                break;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            // Marks the whole item as quoted, which turns off chop for it; blanks inside the
            // quotes then survive.
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            // For the text a , "b " the first item is trimmed to "a", while the second keeps its
            // space.
            if (!quoted)
                chop();
            isList = true;
            list << current;
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            // Decodes a whole run at once, since a multi-byte character must not be split; the
            // stop bytes are ASCII and do not occur inside one. Starting at i + 1 takes at least
            // one byte, so a quoted comma, which also arrives here, becomes text and the loop
            // moves on.
            qsizetype j = i + 1;
            while (j < n && s[j] != '\\' && s[j] != '"' && s[j] != ',')
                ++j;
            current += fromUtf8(QByteArrayView(s).sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chop();
    if (!isList)
        return current;
    // The item after the last comma is added even when empty: "a," gives "a" and "".
    list << current;
    return list;
}

// What QSettings would make of one string; none for typed values we never
// build (a "@Variant(…)" can hold any type, pixmaps included).
std::optional<QVariant> plainValue(const QString& s)
{
    if (!s.startsWith(u'@'))
        return s;
    // A doubled '@' stands for a text that itself starts with one: "@@home" is "@home".
    if (s.startsWith(QLatin1String("@@")))
        return s.mid(1);
    // A valid result that holds an invalid QVariant, unlike none, which makes parse skip the key.
    if (s == QLatin1String("@Invalid()"))
        return QVariant();
    // The prefix has 11 characters and the bracket one more: "@ByteArray(ab)" has 14, so 2 are
    // taken. Latin-1 turns each character back into one byte.
    if (s.startsWith(QLatin1String("@ByteArray(")) && s.endsWith(u')'))
        return s.mid(11, s.size() - 12).toLatin1();
    if (s.startsWith(QLatin1String("@String(")) && s.endsWith(u')'))
        return s.mid(8, s.size() - 9);
    for (const char* typed : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("})
        if (s.startsWith(QLatin1String(typed)))
            return std::nullopt;
    // Any other '@' word is kept as plain text.
    return s;
}

std::optional<QVariant> plainValue(const QVariant& raw)
{
    if (raw.metaType().id() == QMetaType::QString)
        return plainValue(raw.toString());
    QVariantList items;
    bool allStrings = true;
    for (const QString& item : raw.toStringList()) {
        const std::optional<QVariant> value = plainValue(item);
        // One item that cannot be built refuses the whole list, rather than shifting the items
        // after it.
        if (!value)
            return std::nullopt;
        allStrings = allStrings && value->metaType().id() == QMetaType::QString;
        items << *value;
    }
    // A list with a byte array or an invalid item stays a QVariantList, as a QStringList would
    // lose those types.
    if (!allStrings)
        return items;
    QStringList strings;
    for (const QVariant& item : items)
        strings << item.toString();
    return strings;
}

} // namespace

std::optional<Parsed> parse(const QByteArray& text)
{
    // serialize escapes NUL in keys and values, so a raw one does not come from it.
    if (text.contains('\0'))
        return std::nullopt;
    QByteArray data = text;
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder's call returns a lazy proxy; turning it into a QString does the decoding
        // that hasError reports on. The text itself is not used, because lines and escapes are cut
        // on bytes.
        const QString decoded = decoder(data);
        if (decoder.hasError())
            return std::nullopt;
    }
    const std::optional<QList<QByteArray>> lines = logicalLines(data);
    if (!lines)
        return std::nullopt;

    Parsed parsed;
    QString section;
    for (const QByteArray& line : *lines) {
        if (line.startsWith('[')) {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return std::nullopt;
            const QByteArray name = line.mid(1, close - 1).trimmed();
            // [General] holds the keys without a prefix, like lines before any header. A section
            // really called "General" is written [%General], and only its '%' is dropped.
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section = QString::fromLatin1(name.mid(1)) + u'/';
            else
                section = unescapedKey(name) + u'/';
            continue;
        }
        // Splits at the first '='; escapedKey writes one inside a key as %3D, so later ones belong
        // to the value.
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            return std::nullopt;
        const QByteArray keyBytes = line.left(equals).trimmed();
        if (keyBytes.isEmpty())
            return std::nullopt;
        const QString key = section + unescapedKey(keyBytes);
        const std::optional<QVariant> value = plainValue(unescapedValue(line.mid(equals + 1)));
        if (value) {
            parsed.values.insert(key, *value);
        } else {
            // The last line for a key wins even if it is skipped, so an earlier value must not
            // linger.
            parsed.values.remove(key);
            parsed.skippedKeys << key;
        }
    }
    return parsed;
}

namespace {

QByteArray escapedKey(const QString& key)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray result;
    for (const QChar c : key) {
        const char16_t code = c.unicode();
        if (code == u'/') {
            result += '\\';
        } else if ((code >= u'a' && code <= u'z') || (code >= u'A' && code <= u'Z') || (code >= u'0' && code <= u'9')
                   || code == u'_' || code == u'-' || code == u'.') {
            // Everything outside this set is escaped, '%' and '\' included, so the reader cannot
            // take a key's own characters for an escape. U+00E9 becomes "%E9" and U+0142 becomes
            // "%U0142".
            result += char(code);
        } else if (code <= 0xFF) {
            result += '%';
            result += hex[code / 16];
            result += hex[code % 16];
        } else {
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += hex[(code >> shift) & 0xF];
        }
    }
    return result;
}

QByteArray escapedString(const QString& s)
{
    // Bytes stay single characters; text is written as UTF-8.
    const bool text = !s.startsWith(QLatin1String("@ByteArray("));
    QByteArray result;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const char16_t code = c.unicode();
        if (code == u';' || code == u',' || code == u'=')
            needsQuotes = true;
        // The reader's \x and \0 swallow following digits. U+0001 before 'b' is written "\x1\x62",
        // as "\x1b" would come back as one character. The flag stays set, because this escape is
        // open-ended too.
        if (escapeNextIfDigit && code < 0x80 && hexValue(char(code)) >= 0) {
            result += "\\x" + QByteArray::number(code, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (code) {
        case u'\0': result += "\\0"; escapeNextIfDigit = true; break;
        case u'\a': result += "\\a"; break;
        case u'\b': result += "\\b"; break;
        case u'\f': result += "\\f"; break;
        case u'\n': result += "\\n"; break;
        case u'\r': result += "\\r"; break;
        case u'\t': result += "\\t"; break;
        case u'\v': result += "\\v"; break;
        case u'"': case u'\\': result += '\\'; result += char(code); break;
        default:
            // Both halves of a surrogate pair are encoded together; a lone half has no UTF-8 form
            // and goes out as a \x escape below.
            if (text && c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                result += QStringView(s).mid(i, 2).toUtf8();
                ++i;
            } else if (code <= 0x1F || (code >= 0x7F && !text) || c.isSurrogate()) {
                result += "\\x" + QByteArray::number(code, 16);
                escapeNextIfDigit = true;
            } else if (text) {
                result += QString(c).toUtf8();
            } else {
                result += char(code);
            }
        }
    }
    // Unquoted, ';' would start a comment, ',' would split the value, and outer spaces would be
    // trimmed.
    if (needsQuotes || result.startsWith(' ') || result.endsWith(' '))
        result = '"' + result + '"';
    return result;
}

QString plainText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    case QMetaType::QString: {
        const QString s = value.toString();
        // Doubling the '@' also keeps a text that starts like "@ByteArray(" from being written as
        // bytes.
        return s.startsWith(u'@') ? u'@' + s : s;
    }
    case QMetaType::Bool:
        // Booleans and numbers lose their type: parse gives them back as strings.
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // The fewest digits that still read back as the same double.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

QByteArray valueText(const QVariant& value)
{
    const int type = value.metaType().id();
    // One item has no comma to mark it as a list, so it reads back as a single value.
    if (type == QMetaType::QVariantList && value.toList().size() == 1)
        return valueText(value.toList().first());
    if (type != QMetaType::QStringList && type != QMetaType::QVariantList)
        return escapedString(plainText(value));
    const QVariantList items = value.toList();
    // An empty list reads back as an invalid QVariant.
    if (items.isEmpty())
        return "@Invalid()";
    QByteArray result;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += escapedString(plainText(items[i]));
    }
    return result;
}

} // namespace

QByteArray serialize(const QVariantMap& values)
{
    QMap<QString, QByteArray> sections;
    for (auto it = values.begin(); it != values.end(); ++it) {
        // A key that starts or ends with "/" stays whole in [General].
        qsizetype slash = it.key().indexOf(u'/');
        // Only the first slash divides: "a/b/c" goes to section "a" as key "b\c", while "/x" has
        // no section name before its slash and stays whole.
        if (slash <= 0 || slash == it.key().size() - 1)
            slash = -1;
        const QString section = slash < 0 ? QString() : it.key().left(slash);
        const QString key = slash < 0 ? it.key() : it.key().mid(slash + 1);
        // Collected per section because keys without one lie scattered among the others in the
        // map's order. The empty name sorts first, so [General] leads.
        sections[section] += escapedKey(key) + '=' + valueText(it.value()) + '\n';
    }
    QByteArray text;
    for (auto it = sections.begin(); it != sections.end(); ++it) {
        if (!text.isEmpty())
            text += '\n';
        QByteArray name;
        if (it.key().isEmpty())
            name = "General";
        else if (it.key().compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
            name = '%' + it.key().toLatin1();
        else
            name = escapedKey(it.key());
        text += '[' + name + "]\n" + it.value();
    }
    return text;
}

} // namespace cardora::ini
