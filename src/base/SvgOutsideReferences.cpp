#include "base/SvgOutsideReferences.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <climits>
#include <zlib.h>

namespace cardora {

namespace {

// Qt's SVG reader reads without namespaces: an element is known by its
// local name whatever its prefix, and an <image>'s link is looked up by
// the attribute's written name ("xlink:href", "href"). So every prefix
// counts here, as the reader that draws would see it.
void readAsTheDrawingReader(QXmlStreamReader& reader)
{
    reader.setNamespaceProcessing(false);
}

bool namesOutside(const QXmlStreamReader& reader)
{
    // No instruction is needed to draw, and the stylesheet's names a file.
    if (reader.tokenType() == QXmlStreamReader::ProcessingInstruction)
        return true;
    if (!reader.isStartElement() || reader.name() != u"image")
        return false;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& attribute : attributes)
        // The reader decodes a link that begins so, and opens any other.
        if (attribute.name() == u"href" && !attribute.value().startsWith(u"data:"))
            return true;
    return false;
}

std::optional<QByteArray> inflated(const QByteArray& gzip, qint64 largest)
{
    if (gzip.size() > qsizetype(UINT_MAX))
        return std::nullopt;
    z_stream stream{};
    // 16: a gzip wrapper, not zlib's.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    stream.avail_in = uInt(gzip.size());
    QByteArray plain;
    constexpr qsizetype chunk = 256 * 1024;
    int status = Z_OK;
    while (status == Z_OK && plain.size() <= largest) {
        const qsizetype before = plain.size();
        plain.resize(before + chunk);
        stream.next_out = reinterpret_cast<Bytef*>(plain.data() + before);
        stream.avail_out = uInt(chunk);
        status = inflate(&stream, Z_NO_FLUSH);
        plain.resize(before + chunk - qsizetype(stream.avail_out));
        // Out of input before the end: cut short.
        if (status == Z_BUF_ERROR)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END || plain.size() > largest)
        return std::nullopt;
    return plain;
}

// The drawing without what names something outside it; empty on XML the
// reader refuses.
std::optional<QByteArray> copyWithout(const QByteArray& drawing)
{
    QXmlStreamReader reader(drawing);
    readAsTheDrawingReader(reader);
    QByteArray copy;
    QXmlStreamWriter writer(&copy);
    int skipped = 0; // the depth inside an element taken out
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.hasError())
            return std::nullopt;
        if (skipped > 0) {
            if (reader.isStartElement())
                ++skipped;
            else if (reader.isEndElement())
                --skipped;
            continue;
        }
        if (namesOutside(reader)) {
            if (reader.isStartElement())
                skipped = 1;
            continue;
        }
        if (reader.isStartElement()) {
            // Written as read, prefixes and namespace declarations included.
            writer.writeStartElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes)
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        } else {
            writer.writeCurrentToken(reader);
        }
    }
    return copy;
}

} // namespace

bool SvgOutsideReferences::isGzip(const QByteArray& bytes)
{
    return bytes.startsWith("\x1f\x8b");
}

std::optional<QByteArray> SvgOutsideReferences::removed(const QByteArray& drawing, qint64 largestInflated)
{
    QByteArray plain = drawing;
    if (isGzip(drawing)) {
        std::optional<QByteArray> inflatedDrawing = inflated(drawing, largestInflated);
        // Inflated once more by Qt, a gzip inside would have no cap.
        if (!inflatedDrawing || isGzip(*inflatedDrawing))
            return std::nullopt;
        plain = std::move(*inflatedDrawing);
    }
    // Most drawings name nothing outside: they are drawn from their own
    // bytes, untouched. XML the reader refuses is left to it to refuse.
    QXmlStreamReader reader(plain);
    readAsTheDrawingReader(reader);
    while (!reader.atEnd()) {
        reader.readNext();
        if (namesOutside(reader))
            return copyWithout(plain);
    }
    return plain;
}

} // namespace cardora
