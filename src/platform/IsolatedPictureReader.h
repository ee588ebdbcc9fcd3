#pragma once

#include "base/PictureReader.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace cardora {

// The picture helper's hard limits: above what the header estimate lets
// through (PictureLimits), so that they are a safety net, not the usual road.
struct PictureHelperLimits {
    int memoryMegabytes = 1024;
    int cpuSeconds = 20;
    // Ours to keep: a helper that sleeps or waits spends no CPU time.
    int wallMilliseconds = 30'000;
};

// Ends a read from any thread: a helper at work on it is killed, a read
// waiting for the slot gives up. Copies share one state.
class PictureReadCancel {
public:
    PictureReadCancel();
    void cancel() const;
    bool isCancelled() const;

    // What a read and its cancel share (IsolatedPictureReader's own).
    struct Shared;
    Shared& shared() const { return *m_shared; }

private:
    std::shared_ptr<Shared> m_shared;
};

// A picture written again for a caller that keeps it: in which format, at
// most how many pixels (a drawing is drawn within them, a larger picture
// scaled), and the most bytes the caller keeps. An answer larger than that
// is refused before a byte of it is taken.
struct PictureEncoding {
    QByteArray format;       // "png", "bmp", "jpeg"...
    qint64 pixels = 0;       // 0: at its own size
    qint64 largestBytes = 0; // 0: no bound of the caller's own
};

// Reads a picture from outside (a drop, a link, the clipboard, a download,
// the image-search pick) in the picture helper, a process of ours under hard
// memory, CPU-time and wall-clock limits: whatever a file makes a decoder do
// costs that process, never this one, and only the copy asked for comes
// back. The header walk (PictureHeader) answers first, so the common hostile
// header is refused without starting anything. A helper that is killed,
// crashes or passes a limit is a verdict: too large when it ran out of
// memory on a picture of known size, took too long past its CPU time or our
// wall clock, not a picture otherwise. Nothing it answers is trusted: an
// answer that does not fit the request kills it. No exception leaves here: a
// failed read is a verdict. A read cancelled or ended by the quit answers
// not a picture, with no line: nobody shows it.
//
// Blocking and thread-safe: called on a worker, never on the GUI thread.
// One helper works at a time, so the whole process tree stays bounded; the
// next waits beside it, started ahead so that a picture does not wait for a
// process to start.
class IsolatedPictureReader {
public:
    using Limits = PictureHelperLimits;

    static PictureReader::Result read(const QByteArray& data, QSize bound, const Limits& limits = Limits(),
                                      const PictureReadCancel& cancel = PictureReadCancel());
    static PictureReader::Result readWithin(const QByteArray& data, qint64 pixels, const Limits& limits = Limits(),
                                            const PictureReadCancel& cancel = PictureReadCancel());
    static PictureReader::Result check(const QByteArray& data, const Limits& limits = Limits(),
                                       const PictureReadCancel& cancel = PictureReadCancel());
    // The picture written again in another format ("bmp", "png"...); empty
    // when it is no picture or cannot be written so. `read`, when given,
    // gets the verdict and the picture's size.
    static QByteArray encode(const QByteArray& data, const PictureEncoding& encoding, const Limits& limits = Limits(),
                             const PictureReadCancel& cancel = PictureReadCancel(),
                             PictureReader::Result* read = nullptr);

    // The quit: every helper still working is killed, and every later read
    // answers at once without starting one.
    static void stopAll();
    // Makes, at cardora's start, the thread that starts helpers ahead of
    // the next pictures. False when the system would not make it. Without
    // it (tests, tools), the first read makes it, or goes without spares.
    static bool makeThreadAtStart();
    // Where the helper is (tests and tools built elsewhere set it).
    static void setHelperPath(const QString& path);
    static QString helperPath();
};

} // namespace cardora
