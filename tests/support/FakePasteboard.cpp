/*
 * Keeps the pasteboard's contents in memory and counts text reads and changes. Writes through the
 * interface and from outside replace the contents and raise the same counter, while a stalled
 * owner makes both reading methods return nothing.
 */
#include "FakePasteboard.h"

namespace cardora::test {

QCoro::Task<std::optional<QString>> FakePasteboard::string()
{
    // Counted before the stall check, so a read that gets nothing counts too; contents() does not
    // count.
    ++reads;
    if (ownerStalled)
        co_return std::nullopt;
    co_return current.text();
}

QCoro::Task<std::optional<PasteboardContents>> FakePasteboard::contents()
{
    if (ownerStalled)
        co_return std::nullopt;
    PasteboardContents copy = current; // a member would be moved from
    co_return copy;
}

void FakePasteboard::setString(const QString& text)
{
    current = textContents(text);
    ++changes;
}

void FakePasteboard::setContents(const PasteboardContents& contents)
{
    current = contents;
    ++changes;
}

void FakePasteboard::setFromOutside(const PasteboardContents& contents)
{
    current = contents;
    ++changes;
}

void FakePasteboard::setTextFromOutside(const QString& text)
{
    setFromOutside(textContents(text));
}

PasteboardContents FakePasteboard::textContents(const QString& text)
{
    PasteboardContents contents;
    contents.formats.append({QStringLiteral("text/plain"), text.toUtf8()});
    return contents;
}

} // namespace cardora::test
