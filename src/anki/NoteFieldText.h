#pragma once

#include <QString>

namespace cardora {

// The one writer of text for Anki fields. What the user sees in the editor is
// what Anki shows: text from the user, the capture or the AI is HTML-escaped
// exactly once, then line breaks become "<br>", then our own markup (image
// tags, sound references) is added around it. Cloze markers pass through.
class NoteFieldText {
public:
    NoteFieldText() = delete;

    // "&", "<" and ">" as entities; nothing else changes.
    static QString escaped(const QString& text);
    // "\n" as "<br>"; for text that is already field text.
    static QString withLineBreaks(const QString& fieldText);
    // escaped, then withLineBreaks: plain text as a field's content.
    static QString fromText(const QString& text);

    // Our own markup around a media file's name.
    static QString imageTag(const QString& fileName);
    static QString soundTag(const QString& fileName);
};

} // namespace cardora
