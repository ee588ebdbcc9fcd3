/*
 * Turns a text into one SVG of coloured, numbered strokes and stores it in the media folder.
 * generateVia splits the text into graphemes, fetches and parses a JSON document for each in turn,
 * then hands the stroke data to the single or the combined builder. Both builders use one
 * placement per character for its outlines and its badges. Failures travel as exceptions, so the
 * save at the end is reached only after every fetch has succeeded. The coroutines are static and
 * take their arguments by value, so a running one depends on neither the service object nor the
 * caller's strings.
 */
#include "language_cards/StrokeOrderService.h"

#include "base/Errors.h"
#include "language_cards/MediaCacheService.h"
#include "language_cards/SharedHttpSession.h"
#include "language_cards/StrokeOrderError.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <limits>

namespace cardora {

using namespace Qt::StringLiterals;

namespace {

constexpr const char* palette[] = {"#FF6B6B", "#4ECDC4", "#45B7D1", "#FFA07A",
                                   "#98D8C8", "#F7DC6F", "#BB8FCE", "#85C1E2"};

// Lengths in SVG units. A cell is the drawing with a margin on both sides, 320 + 2 * 40 = 400, so
// these three values have to change together.
constexpr double cellSize = 400;
constexpr double cellGap = 20;
constexpr double drawingSize = 320;
constexpr double margin = 40;

// A character document is small; anything near this is not one.
constexpr qint64 maxDocumentBytes = 2 * 1024 * 1024;

QString colourOf(qsizetype stroke)
{
    // The divisor must equal the number of palette entries. Stroke 8, the ninth, takes the first
    // colour again.
    return QString::fromLatin1(palette[stroke % 8]);
}

// Path data comes from the network: it goes into an attribute escaped, so a
// quote or an angle bracket can never end the attribute or open an element.
QString escapedAttribute(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += "&amp;"_L1; break;
        case '<': out += "&lt;"_L1; break;
        case '>': out += "&gt;"_L1; break;
        case '"': out += "&quot;"_L1; break;
        case '\'': out += "&apos;"_L1; break;
        default: out += c;
        }
    }
    return out;
}

// Maps a document point into the SVG: x * scale + translateX across, translateY - y * scale down.
// The group transform and the badges must use the same values, or the numbers drift away from
// their strokes.
struct Placement {
    double scale = 0;
    double translateX = 0;
    double translateY = 0;
};

// Scales the longer side to the drawing size and centres the character in its cell. With the
// default 1000 by 1000 the scale is 0.32 and translateY is 160 + 200 = 360, so y = 0 lands at 360
// and y = 1000 at 40, the two margins.
Placement place(const CharacterStrokeData& data, double cellLeft)
{
    const double w = data.width;
    const double h = data.height;
    Placement p;
    p.scale = drawingSize / (w <= h ? h : w);
    // Centres the scaled width, moves it to the cell, then takes out the character's own left
    // edge. Width 500, height 1000, offsetX 100 and cellLeft 420 give 80 + 460 - 32 = 508; the
    // leftmost point then lands at 32 + 508 = 540.
    p.translateX = ((drawingSize - w * p.scale) * 0.5 + (cellLeft + margin)) - data.offsetX * p.scale;
    // Only the horizontal axis follows the character's offset.
    p.translateY = (h * p.scale) * 0.5 + cellSize / 2;
    return p;
}

QString groupStart(const Placement& p)
{
    // The minus before the second scale flips the outlines, since SVG's y grows downwards. The
    // default size in the first cell gives translate(40.0, 360.0) scale(0.32, -0.32).
    return u"<g transform=\"translate("_s + StrokeOrderService::svgNumber(p.translateX) + u", "_s
        + StrokeOrderService::svgNumber(p.translateY) + u") scale("_s + StrokeOrderService::svgNumber(p.scale)
        + u", -"_s + StrokeOrderService::svgNumber(p.scale) + u")\">"_s;
}

QString pathElement(const QString& path, qsizetype stroke)
{
    return u"<path d=\""_s + escapedAttribute(path) + u"\" fill=\""_s + colourOf(stroke) + u"\" stroke=\"none\"/>"_s;
}

std::optional<QPointF> startPoint(const CharacterStrokeData& data, qsizetype stroke)
{
    // The medians may be missing, shorter than the list of strokes, or hold points with too few
    // numbers, so all three are checked before indexing. The centre line is preferred because it
    // marks where the pen starts; the outline's first point is only the fallback.
    if (data.medians.size() > stroke && !data.medians.at(stroke).isEmpty()
        && data.medians.at(stroke).first().size() >= 2) {
        const auto& first = data.medians.at(stroke).first();
        return QPointF(first.at(0), first.at(1));
    }
    return StrokeOrderService::extractFirstPoint(data.strokes.at(stroke));
}

// Draws the badges in SVG coordinates, outside the flipped group, where the digits would be
// mirrored and scaled. The placement is therefore applied by hand: point (500, 800) at the default
// size becomes cx = 160 + 40 = 200 and cy = 360 - 256 = 104.
QString badges(const CharacterStrokeData& data, const Placement& p)
{
    QString out;
    for (qsizetype i = 0; i < data.strokes.size(); ++i) {
        const auto point = startPoint(data, i);
        // A stroke with no known start gets no badge but still uses up its number, so the later
        // badges keep their place in the writing order.
        if (!point)
            continue;
        const QString cx = StrokeOrderService::svgNumber(point->x() * p.scale + p.translateX);
        const QString cy = StrokeOrderService::svgNumber(p.translateY - point->y() * p.scale);
        const QString colour = colourOf(i);
        out += u"\n<circle cx=\""_s + cx + u"\" cy=\""_s + cy + u"\" r=\"16\" fill=\"white\" opacity=\"0.9\" stroke=\""_s
            + colour + u"\" stroke-width=\"2\"/>"_s;
        out += u"\n<text x=\""_s + cx + u"\" y=\""_s + cy
            + u"\" font-family=\"Arial, sans-serif\" font-size=\"22\" font-weight=\"bold\" fill=\""_s + colour
            + u"\" text-anchor=\"middle\" dominant-baseline=\"central\">"_s + QString::number(i + 1) + u"</text>"_s;
    }
    return out;
}

QString svgStart(double totalWidth)
{
    const QString w = StrokeOrderService::svgNumber(totalWidth);
    const QString h = StrokeOrderService::svgNumber(cellSize);
    return u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 "_s + w + u" "_s + h + u"\" width=\""_s + w
        + u"\" height=\""_s + h + u"\" style=\"background-color: #ffffff;\">"_s;
}

QStringList graphemesOf(const QString& text)
{
    QStringList out;
    // Splitting by grapheme keeps a surrogate pair or a letter with its combining marks together
    // as one character, and so as one request. An empty text yields an empty list, which
    // generateVia rejects.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (true) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        if (next > start)
            out.append(text.mid(start, next - start));
        start = next;
    }
    return out;
}

// "medians": per stroke, a list of points, each a list of numbers. Any other
// shape counts as no medians at all.
std::optional<QList<QList<QList<double>>>> readMedians(const QJsonValue& value)
{
    // One entry of the wrong type discards the whole list, because dropping just that entry would
    // shift the later medians against their strokes.
    if (!value.isArray())
        return std::nullopt;
    QList<QList<QList<double>>> medians;
    for (const QJsonValue& stroke : value.toArray()) {
        if (!stroke.isArray())
            return std::nullopt;
        QList<QList<double>> points;
        for (const QJsonValue& point : stroke.toArray()) {
            if (!point.isArray())
                return std::nullopt;
            QList<double> numbers;
            for (const QJsonValue& number : point.toArray()) {
                if (!number.isDouble())
                    return std::nullopt;
                numbers.append(number.toDouble());
            }
            // The number of coordinates is not checked here: a point with fewer than two is kept,
            // and the code that reads points has to test its size.
            points.append(numbers);
        }
        medians.append(points);
    }
    return medians;
}

} // namespace

// Only the folder's path is taken from the cache; no reference to the cache object is kept.
StrokeOrderService::StrokeOrderService(QUrl cdnBase, MediaCacheService& mediaCache)
    : m_cdnBase(std::move(cdnBase))
    , m_mediaDirectory(mediaCache.cacheDirectory())
{
}

QString StrokeOrderService::svgNumber(double value)
{
    // Handled first because these values have no decimal point and would otherwise end up as
    // "inf.0" or "nan.0" below.
    if (!std::isfinite(value))
        return std::isnan(value) ? u"nan"_s : (value > 0 ? u"inf"_s : u"-inf"_s);
    // Fixed notation writes no exponent, so a very large double needs 309 digits and a very small
    // one well over 300 decimals. The buffer has room for both, and for a sign.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(u'.'))
        text += ".0"_L1;
    return text;
}

QString StrokeOrderService::extractCJKCharacters(const QString& text)
{
    QString out;
    // Works on whole code points, so half of a surrogate pair is never tested by itself. The range
    // lies below U+10000, which is why one char16_t is enough for the result. Repeated characters
    // are kept.
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar >= 0x4E00 && scalar <= 0x9FAF)
            out += QChar(char16_t(scalar));
    }
    return out;
}

std::optional<QPointF> StrokeOrderService::extractFirstPoint(const QString& path)
{
    static const QRegularExpression start(u"^[Mm]\\s+([0-9.]+)[,\\s]+([0-9.]+)"_s);
    const QRegularExpressionMatch match = start.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    bool okX = false;
    bool okY = false;
    const double x = match.captured(1).toDouble(&okX);
    const double y = match.captured(2).toDouble(&okY);
    if (!okX || !okY)
        return std::nullopt;
    return QPointF(x, y);
}

QString StrokeOrderService::buildSingleSVG(const CharacterStrokeData& data)
{
    const Placement p = place(data, 0);
    QString svg = svgStart(cellSize);
    svg += u'\n' + groupStart(p);
    for (qsizetype i = 0; i < data.strokes.size(); ++i)
        svg += u'\n' + pathElement(data.strokes.at(i), i);
    svg += "\n</g>"_L1;
    // Added after the group is closed: SVG paints in document order, so the badges lie on top of
    // all the strokes.
    svg += badges(data, p);
    svg += "\n</svg>"_L1;
    return svg;
}

QString StrokeOrderService::buildCombinedSVG(const QList<QPair<QString, CharacterStrokeData>>& characters)
{
    const double n = double(characters.size());
    // There is one gap fewer than there are cells: three characters take 2 * 20 + 3 * 400 = 1240.
    const double totalWidth = (n - 1) * cellGap + n * cellSize;
    QString svg = svgStart(totalWidth) + u'\n';
    for (qsizetype k = 0; k < characters.size(); ++k) {
        const CharacterStrokeData& data = characters.at(k).second;
        // Cells start every 420 units, so the third character (k = 2) begins at 840.
        const Placement p = place(data, double(k) * (cellSize + cellGap));
        svg += u'\n' + groupStart(p);
        for (qsizetype i = 0; i < data.strokes.size(); ++i)
            svg += "    \n    "_L1 + pathElement(data.strokes.at(i), i);
        svg += "\n</g>"_L1;
        svg += badges(data, p);
    }
    svg += "\n</svg>"_L1;
    return svg;
}

QUrl StrokeOrderService::characterUrl(const QUrl& cdnBase, const QString& character)
{
    // The empty URL returned here is invalid, and fetchVia reports it as invalidURL before any
    // request is made.
    if (!cdnBase.isValid() || cdnBase.host().isEmpty())
        return {};
    // Path characters stay as they are, except "/": one character is one
    // path segment.
    const QByteArray encoded = QUrl::toPercentEncoding(character, "!$&'()*+,;=:@~");
    // A query or fragment has to go before the path is appended, or the path would become part of
    // it. Trailing slashes go as well, so that the join has exactly one.
    QString base = cdnBase.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    // The text is already percent-encoded (U+4E00 becomes %E4%B8%80), so it is read as encoded and
    // not escaped a second time. Strict mode makes a malformed address invalid instead of
    // repairing it.
    return QUrl::fromEncoded(base.toUtf8() + "/npm/hanzi-writer-data@latest/" + encoded + ".json", QUrl::StrictMode);
}

QString StrokeOrderService::diagramFileName(const QString& text, const QString& uniquePart)
{
    QString kept;
    for (const QChar c : text) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            continue;
        kept += c;
    }
    return MediaCacheService::boundedName(u"stroke_"_s, kept, QString(), u'_' + uniquePart + u".svg"_s);
}

// Only "strokes" is required. Text that is not JSON throws a PlatformError with the parser's
// message; JSON of the wrong shape throws imageGenerationFailed. Unusable medians or bounds merely
// lead to the next source of the size.
CharacterStrokeData StrokeOrderService::parseCharacterDocument(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PlatformError(parseError.errorString(), int(parseError.error));
    if (!document.isObject())
        throw StrokeOrderError::imageGenerationFailed();
    const QJsonObject object = document.object();

    const QJsonValue strokes = object.value(u"strokes"_s);
    if (!strokes.isArray())
        throw StrokeOrderError::imageGenerationFailed();
    CharacterStrokeData data;
    for (const QJsonValue& stroke : strokes.toArray()) {
        if (!stroke.isString())
            throw StrokeOrderError::imageGenerationFailed();
        data.strokes.append(stroke.toString());
    }
    data.medians = readMedians(object.value(u"medians"_s)).value_or(QList<QList<QList<double>>>{});

    // The size comes from "bounds" if both numbers are there, else from the extent of the medians,
    // else it stays 1000 by 1000. With "bounds" the offsets stay 0.
    const QJsonValue bounds = object.value(u"bounds"_s);
    if (bounds.isObject() && bounds.toObject().value(u"width"_s).isDouble()
        && bounds.toObject().value(u"height"_s).isDouble()) {
        data.width = bounds.toObject().value(u"width"_s).toDouble();
        data.height = bounds.toObject().value(u"height"_s).toDouble();
        return data;
    }
    if (data.medians.isEmpty())
        return data;

    // Starting from the infinities lets the first point set all four limits. Medians reaching from
    // (100, 50) to (900, 850) give a size of 800 by 800 with offsets 100 and 50.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    for (const auto& stroke : data.medians) {
        for (const auto& point : stroke) {
            if (point.size() < 2)
                continue;
            minX = std::min(minX, point.at(0));
            maxX = std::max(maxX, point.at(0));
            minY = std::min(minY, point.at(1));
            maxY = std::max(maxY, point.at(1));
        }
    }
    // Still infinite when no point had two coordinates; the default size is then kept.
    if (minX < inf && maxX > -inf) {
        data.width = maxX - minX;
        data.height = maxY - minY;
        data.offsetX = minX;
        data.offsetY = minY;
    }
    return data;
}

QCoro::Task<CharacterStrokeData> StrokeOrderService::fetchCharacterData(const QString& character) const
{
    return fetchVia(m_cdnBase, character);
}

QCoro::Task<CharacterStrokeData> StrokeOrderService::fetchVia(QUrl cdnBase, QString character)
{
    const QUrl url = characterUrl(cdnBase, character);
    if (!url.isValid())
        throw StrokeOrderError::invalidURL();
    SharedHttpSession::Limits limits;
    limits.maxBytes = maxDocumentBytes;
    const HttpAnswer answer = co_await SharedHttpSession::get(url, limits);
    if (answer.status == 0)
        throw StrokeOrderError::invalidResponse();
    // Any other status is a failure, even another success code, since only a 200 body is parsed.
    if (answer.status != 200)
        throw StrokeOrderError::apiError(answer.status);
    co_return parseCharacterDocument(answer.body);
}

QCoro::Task<QString> StrokeOrderService::generateStrokeOrder(const QString& text) const
{
    return generateVia(m_cdnBase, m_mediaDirectory, text);
}

QCoro::Task<QString> StrokeOrderService::generateVia(QUrl cdnBase, QString mediaDirectory, QString text)
{
    const QStringList characters = graphemesOf(text);
    if (characters.isEmpty())
        throw StrokeOrderError::invalidInput(u"empty text"_s);

    QString svg;
    if (characters.size() == 1) {
        const CharacterStrokeData data = co_await fetchVia(cdnBase, characters.first());
        svg = buildSingleSVG(data);
    } else {
        QList<QPair<QString, CharacterStrokeData>> fetched;
        // The loop waits for each document before asking for the next, which keeps the order of
        // the text. A character that occurs twice is requested twice.
        for (const QString& character : characters) {
            CharacterStrokeData data = co_await fetchVia(cdnBase, character);
            fetched.append({character, std::move(data)});
        }
        svg = buildCombinedSVG(fetched);
    }

    // The first group of a UUID has eight hex digits, so the cut ends just before the first
    // hyphen. A new value each time gives a repeated text a different file name.
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().left(8);
    const QString name = diagramFileName(text, unique);
    // The cache of the folder the service was made for; the file is written
    // only now that every character has been fetched and drawn.
    co_return MediaCacheService(mediaDirectory).saveStrokeOrderSVG(svg, name);
}

} // namespace cardora
