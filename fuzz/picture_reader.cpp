// Pictures of any bytes through every road of the picture reader: the header
// walk, the check, a read at a bound, the recognition copy and a whole read.
// The limits here are small, so that whatever passes them costs little; the
// run's memory and time limits (picture_reader.flags) are set just above
// what those limits allow, so a decode that costs more than its header said
// is a finding.
#include "FuzzSupport.h"

#include "base/PictureHeader.h"
#include "base/PictureReader.h"

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PictureLimits limits;
    limits.pixels = 4'000'000;
    limits.decoderBytes = 48LL * 1024 * 1024;
    limits.jpegBlockVisits = 2'000'000;
    limits.drawingCheckPixels = 1'000'000;
    // No hard memory limit holds a decode here, unlike in the picture helper.
    limits.decodeWhenSizeUnknown = false;
    const QByteArray bytes = fuzz::bytes(data, size);
    const PictureHeader header = PictureHeader::readWithDecoder(bytes);
    const PictureReader::Verdict verdict = PictureReader::verdictOf(header, limits);
    const PictureReader::Result checked = PictureReader::check(bytes, limits);
    // One verdict: a refusal by the header is every road's.
    if (verdict != PictureReader::Verdict::picture && checked.verdict != verdict)
        std::abort();
    if (checked.verdict == PictureReader::Verdict::picture && checked.image.isNull())
        std::abort();
    const PictureReader::Result preview = PictureReader::read(bytes, QSize(256, 256), limits);
    const PictureReader::Result copy = PictureReader::readWithin(bytes, 1'000'000, limits);
    const PictureReader::Result whole = PictureReader::read(bytes, QSize(), limits);
    if (verdict != PictureReader::Verdict::picture
        && (preview.verdict != verdict || copy.verdict != verdict || whole.verdict != verdict))
        std::abort();
    // Decoded at any scale, the same file is a picture or is not.
    if (preview.verdict != checked.verdict || copy.verdict != checked.verdict)
        std::abort();
    return 0;
}
