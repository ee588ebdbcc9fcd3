#pragma once

#include "base/PictureReader.h"

#include <QByteArray>
#include <QSize>
#include <QStringList>

#include <optional>

namespace cardora {

// What the picture helper is asked, and how its answer travels back: the
// request as the helper's arguments, the answer as a fixed head and the
// copy's rows, read straight into the image the caller keeps.
struct PictureRequest {
    enum class Road { check, fit, within, whole, encode };
    Road road = Road::check;
    QSize bound;           // fit
    qint64 pixels = 0;     // within; encode: written within so many pixels (0: at its own size)
    QByteArray encoding;   // encode: the format to write ("png", "bmp"...)

    QStringList arguments() const;
    static std::optional<PictureRequest> fromArguments(const QStringList& arguments);
};

// What the app knows of an answer before it asks: the picture's size from
// its own read of the header (invalid when only the decoder knows it), and
// the most a body may hold (what the caller keeps, never more than the
// helper's own memory).
struct PictureAnswerBound {
    QSize size;
    qint64 bodyBytes = 0;
};

// The answer's head: a verdict, the format, the picture's own size, and the
// copy's size, pixel format and row length (a null copy has zero rows).
// An encode's answer has the encoded bytes' length in rowBytes, one row.
struct PictureAnswerHead {
    static constexpr quint32 magic = 0x43505231; // "CPR1"
    quint32 mark = magic;
    qint32 verdict = 0;
    char format[16] = {};
    qint32 width = 0, height = 0;
    qint32 copyWidth = 0, copyHeight = 0, copyFormat = 0;
    qint64 rowBytes = 0;

    static PictureAnswerHead of(const PictureReader::Result& result);
    PictureReader::Result result() const; // with no copy yet
    // The bytes that follow the head.
    qint64 bodyBytes() const;
    // Why this head is no honest answer to the request, or empty when it
    // may be one: read before the body, so that no more is taken in than the
    // request allows (a copy no larger than asked, within the pixel limit,
    // in a travelling format, rows as long as its width makes them), and
    // no picture other than the one the app read the header of.
    QString misfitFor(const PictureRequest& request, const PictureAnswerBound& bound) const;
};

// The helper's exit code when an allocation past its memory limit failed.
inline constexpr int pictureHelperOutOfMemory = 3;

// The helper's exit code when its system-call filter could not be
// installed: it decodes nothing then.
inline constexpr int pictureHelperWithoutFilter = 5;

// The helper's exit code when it is still root after giving root up (a
// container that maps no unprivileged user): it decodes nothing then.
inline constexpr int pictureHelperStillRoot = 6;

// The helper's exit code when not one thread of the pool it decodes with
// could start: its user is at the system's limit of tasks.
inline constexpr int pictureHelperWithoutThreads = 7;

// The wall a helper raised before it read a byte, told on the first line
// of its error output: "wall: filter on landlock 6 namespaces user net ipc",
// with "root" before "namespaces" when it could not give root up.
struct PictureHelperWall {
    static constexpr char linePrefix[] = "wall:";
    bool filter = false;
    int landlock = 0; // its version; 0 without
    bool stillRoot = false;
    bool userNamespace = false;
    bool networkNamespace = false;
    bool ipcNamespace = false;

    QByteArray line() const;
    // From the helper's error output; none when it said nothing of it.
    static std::optional<PictureHelperWall> fromText(const QByteArray& text);
    // The parts missing, for the log ("Landlock", "the network namespace").
    QStringList missing() const;
};

// The largest picture sent to the helper, held by both sides: the app
// refuses a larger one before it starts a helper, the helper reads no more.
inline constexpr qint64 pictureHelperLargestInput = qint64(64) * 1024 * 1024;

// The most any answer's body may hold, whatever the road: a preview, a
// recognition copy of 12 megapixels at 8 bytes a pixel, a picture written
// for a card or the clipboard. A helper that lies costs the app no more.
inline constexpr qint64 pictureAnswerLargestBytes = qint64(128) * 1024 * 1024;

// The most an honest encoder writes for a picture of so many pixels,
// whatever the format: every pixel at 64 bits, and a header.
constexpr qint64 largestEncodingBytes(qint64 pixels) { return pixels * 8 + (qint64(1) << 20); }

// The copy as it travels: a format every reader takes, with no colour table.
QImage travellingCopy(QImage image);

} // namespace cardora
