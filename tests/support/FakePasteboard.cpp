#include "FakePasteboard.h"

namespace cardora::test {

std::optional<QString> FakePasteboard::string()
{
    ++reads;
    return current.text();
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
