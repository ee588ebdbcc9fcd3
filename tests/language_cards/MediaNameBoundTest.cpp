// Media names of words and sentences whose graphemes take many bytes: the
// word part is cut at 50 graphemes, which in scripts of several code points
// a grapheme is past what a file system takes in one name. Every name stays
// within the bound and ends its word at a grapheme boundary; a name that fits
// is the name it always was.
#include "AsyncWait.h"
#include "FileBytes.h"
#include "TestRegistry.h"

#include "base/Graphemes.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/StrokeOrderService.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

QString codePoint(char32_t scalar)
{
    return QString::fromUcs4(&scalar, 1);
}

// Words of syllables, each a consonant alone or with a vowel sign (one
// grapheme of one or two code points), the words joined by spaces.
QString sentence(const QList<int>& wordLengths, const QList<char32_t>& consonants, const QList<char32_t>& signs,
                 int bareEvery)
{
    QString text;
    int syllable = 0;
    for (const int length : wordLengths) {
        if (!text.isEmpty())
            text += u' ';
        for (int k = 0; k < length; ++k, ++syllable) {
            text += codePoint(consonants.at(syllable % consonants.size()));
            if (syllable % bareEvery != 0)
                text += codePoint(signs.at(syllable % signs.size()));
        }
    }
    return text;
}

// 46 graphemes: 41 syllables, 34 of them with a vowel sign, in six words.
// The usual sound name of a grammar card was 240 bytes, its hashed name 257.
QString teluguSentence()
{
    return sentence({7, 7, 7, 7, 7, 6}, {0x0C15, 0x0C28, 0x0C2E, 0x0C30, 0x0C32, 0x0C35, 0x0C38},
                    {0x0C3E, 0x0C3F, 0x0C41, 0x0C46, 0x0C4B}, 6);
}

// 48 graphemes: 44 syllables, 41 of them with a vowel sign, in five words.
// Even the usual sound name was 270 bytes.
QString tamilSentence()
{
    return sentence({9, 9, 9, 9, 8}, {0x0B95, 0x0B9A, 0x0B9F, 0x0BA4, 0x0BA8, 0x0BAA, 0x0BAE, 0x0BB0, 0x0BB2, 0x0BB5},
                    {0x0BBE, 0x0BBF, 0x0BC1, 0x0BC6, 0x0BC8}, 15);
}

// Characters of four bytes (two UTF-16 code units) after a few Latin letters.
QString wideWord(int latin, int wide)
{
    QString word = QString(latin, u'a');
    for (int k = 0; k < wide; ++k)
        word += codePoint(0x20000 + k);
    return word;
}

qsizetype bytes(const QString& text)
{
    return text.toUtf8().size();
}

QByteArray png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The end of name the pattern matches; nothing when it does not.
QString ending(const QString& name, const QString& pattern)
{
    return QRegularExpression(pattern).match(name).captured(0);
}

// name is head + a start of word + rest: that start ends at a grapheme
// boundary of word, and is all of word unless one grapheme more would
// pass the bound.
void checkWordPart(const QString& name, const QString& head, const QString& word, const QString& rest)
{
    QVERIFY2(!rest.isEmpty(), qPrintable(name));
    QVERIFY2(bytes(name) <= MediaCacheService::maxNameBytes, qPrintable(QString::number(bytes(name))));
    QVERIFY2(MediaCacheService::isPlainFileName(name), qPrintable(name));
    QVERIFY2(name.startsWith(head) && name.endsWith(rest), qPrintable(name));
    const QString part = name.mid(head.size(), name.size() - head.size() - rest.size());
    QVERIFY2(word.startsWith(part), qPrintable(name));
    const qsizetype kept = graphemes::count(part);
    QCOMPARE(graphemes::prefix(word, kept), part);
    if (part != word) {
        const QString next = graphemes::prefix(word, kept + 1).mid(part.size());
        QVERIFY2(bytes(name) + bytes(next) > MediaCacheService::maxNameBytes, qPrintable(name));
    }
}

} // namespace

class MediaNameBoundTest : public QObject {
    Q_OBJECT

private slots:
    void everyMediaNameFitsAndIsWritten_data()
    {
        QTest::addColumn<QString>("word"); // as a card hands it to the cache
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("cut"); // whether the usual sound name had to be cut
        // The grammar card names its sentence's sound after its first 50 graphemes.
        const QString telugu = teluguSentence();
        const QString tamil = tamilSentence();
        QCOMPARE(graphemes::count(telugu), 46);
        QCOMPARE(graphemes::count(tamil), 48);
        QTest::newRow("46-grapheme Telugu sentence") << graphemes::prefix(telugu, 50) << "te" << true;
        QTest::newRow("48-grapheme Tamil sentence") << graphemes::prefix(tamil, 50) << "ta" << true;
        QTest::newRow("Latin word") << "Haus" << "de" << false;
        QTest::newRow("Latin word that cleans to another") << "co-op" << "en" << false;
        QTest::newRow("Latin word past 50 letters") << QString(60, u'x') << "en" << false;
        // "xx_" + word + "_m_audio.mp3": 185 bytes of word make the usual name
        // exactly as long as the bound.
        QTest::newRow("a usual name at the bound") << wideWord(5, 45) << "xx" << false;
        QTest::newRow("a usual name a byte past the bound") << wideWord(2, 46) << "xx" << true;
        // Seven bytes a grapheme: a byte count alone would cut through one.
        QString marked;
        for (int k = 0; k < 50; ++k)
            marked += QStringLiteral("a\u0301\u0302\u0303");
        QTest::newRow("letters with stacked marks") << marked << "vi" << true;
    }

    void everyMediaNameFitsAndIsWritten()
    {
        QFETCH(QString, word);
        QFETCH(QString, language);
        QFETCH(bool, cut);
        const QString suffix = "m";
        const QString cleaned = MediaCacheService::sanitizeFilename(word);
        const QString head = language + "_";
        const QByteArray sound = "ID3 the sentence, said";
        const QByteArray other = "ID3 another recording under the same name";

        const QString usual = MediaCacheService::audioFileName(word, language, suffix);
        checkWordPart(usual, head, cleaned, "_m_audio.mp3");
        // A name that fits keeps the name it always had.
        QCOMPARE(usual == head + cleaned + "_m_audio.mp3", !cut);
        const QString hashed = MediaCacheService::hashedAudioFileName(word, language, suffix, sound);
        checkWordPart(hashed, head, cleaned, ending(hashed, "_m_[0-9a-f]{16}_audio\\.mp3$"));
        const QString picture = MediaCacheService::imageFileName(word, language);
        checkWordPart(picture, head, cleaned, "_image.jpg");
        const QByteArray pictureBytes = png();
        const QString hashedPicture = MediaCacheService::hashedImageFileName(word, language, pictureBytes);
        checkWordPart(hashedPicture, head, cleaned, ending(hashedPicture, "_[0-9a-f]{16}_image\\.jpg$"));
        const QString strokes = StrokeOrderService::diagramFileName(word, "ABCDEF01");
        checkWordPart(strokes, "stroke_", word, "_ABCDEF01.svg");

        // The sounds, the picture and the diagram go into the media folder
        // under these names: the hashed sound when the usual name already
        // holds another recording.
        QTemporaryDir folder;
        MediaCacheService cache(folder.filePath("media"));
        const QString recording = folder.filePath("tts_1.mp3");
        writeFile(recording, other);
        QCOMPARE(await(cache.cacheAudio(QUrl::fromLocalFile(recording), word, language, suffix)), usual);
        writeFile(recording, sound);
        QCOMPARE(await(cache.cacheAudio(QUrl::fromLocalFile(recording), word, language, suffix)), hashed);
        QCOMPARE(readFile(cache.filePath(usual)), other);
        QCOMPARE(readFile(cache.filePath(hashed)), sound);
        QCOMPARE(await(cache.cacheImage(pictureBytes, word, language)), picture);
        QCOMPARE(readFile(cache.filePath(picture)), pictureBytes);
        QCOMPARE(cache.saveStrokeOrderSVG("<svg/>", strokes), strokes);
        QCOMPARE(readFile(cache.filePath(strokes)), QByteArray("<svg/>"));
    }

    // A language code or suffix no card would have still gives one plain
    // name within the bound, its ending whole.
    void anOverlongCodeStillGivesAPlainName()
    {
        const QString code = QString(300, u'q');
        const QString name = MediaCacheService::hashedAudioFileName("Haus", code, code, "ID3");
        QVERIFY2(MediaCacheService::isPlainFileName(name), qPrintable(name));
        QVERIFY(name.endsWith("_audio.mp3"));
        QVERIFY(MediaCacheService::isPlainFileName(MediaCacheService::boundedName("..", "", "", "_audio.mp3")));
    }
};

CARDORA_TEST(MediaNameBoundTest)
#include "MediaNameBoundTest.moc"
