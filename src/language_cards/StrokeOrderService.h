#pragma once

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace cardora {

class MediaCacheService;

// What one character's stroke document yields, in the data set's units
// (y grows upwards).
struct CharacterStrokeData {
    QStringList strokes;                   // one SVG outline per stroke, in writing order
    QList<QList<QList<double>>> medians;   // per stroke, the points of its centre line
    double width = 1000;
    double height = 1000;
    double offsetX = 0;
    double offsetY = 0;

    friend bool operator==(const CharacterStrokeData&, const CharacterStrokeData&) = default;
};

// Stroke-order diagrams of Chinese and Japanese words: every stroke filled in
// a colour of its own with a numbered badge where the pen starts it. The
// character documents come one by one from the CDN; the finished SVG goes
// into the media folder.
class StrokeOrderService {
public:
    // cdnBase: scheme and host serving "/npm/hanzi-writer-data@latest/".
    explicit StrokeOrderService(QUrl cdnBase, MediaCacheService& mediaCache);

    // The name of the stored SVG: "stroke_<text>_<8 hex digits>.svg". Every
    // character of text is fetched, one after another; the first failure
    // ends it and nothing is stored. An empty text fails with invalidInput.
    QCoro::Task<QString> generateStrokeOrder(const QString& text) const;
    QCoro::Task<CharacterStrokeData> fetchCharacterData(const QString& character) const;

    // The characters of U+4E00..U+9FAF in text, in order (the kanji of a
    // Japanese word).
    static QString extractCJKCharacters(const QString& text);
    static QString buildSingleSVG(const CharacterStrokeData& data);
    static QString buildCombinedSVG(const QList<QPair<QString, CharacterStrokeData>>& characters);
    // Where an outline starts: "M x y" / "m x,y" at the very start of path.
    static std::optional<QPointF> extractFirstPoint(const QString& path);
    // The shortest text that reads back as the same double, always with a
    // fractional part (400.0, 0.32).
    static QString svgNumber(double value);
    // The document's address for one character, or an invalid URL.
    static QUrl characterUrl(const QUrl& cdnBase, const QString& character);
    // The file name for text: "/", "\", NUL and control characters dropped,
    // so it stays one name inside the media folder; a long text is cut to
    // the media cache's bound of a name.
    static QString diagramFileName(const QString& text, const QString& uniquePart);

    static CharacterStrokeData parseCharacterDocument(const QByteArray& body);

private:
    static QCoro::Task<CharacterStrokeData> fetchVia(QUrl cdnBase, QString character);
    static QCoro::Task<QString> generateVia(QUrl cdnBase, QString mediaDirectory, QString text);

    QUrl m_cdnBase;
    QString m_mediaDirectory;
};

} // namespace cardora
