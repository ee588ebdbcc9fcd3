#pragma once

#include <QByteArray>
#include <QString>

namespace cardora {

// The parts of media file names the editor chooses. Anki stores media by
// name, so two different pictures or sentences must never meet under one.
class MediaNames {
public:
    // A language code or voice as it may stand in a file name or a note's
    // markup: only [A-Za-z0-9_-], otherwise "unknown".
    static QString safeCode(const QString& code);
    // The media cache's reduction of a word: letters and digits, at most 50,
    // "unknown" when nothing is left.
    static QString cleanWord(const QString& word);
    // The first eight hexadecimal digits of a SHA-1.
    static QString shortHash(const QByteArray& bytes);
    // The voice suffix of a sentence's audio file: the gender, and for a
    // sentence longer than the 50 characters the name keeps, a hash of the
    // whole sentence.
    static QString sentenceAudioSuffix(const QString& sentence, const QString& gender);
    static constexpr int wordLimit = 50;
};

} // namespace cardora
