#pragma once

#include "base/PictureReader.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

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
// waiting for the slot gives up. Copies share one flag.
class PictureReadCancel {
public:
    void cancel() const { m_flag->store(true); }
    bool isCancelled() const { return m_flag->load(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag = std::make_shared<std::atomic<bool>>(false);
};

// Reads a picture from outside (a drop, a link, the clipboard, a download,
// the image-search pick) in the picture helper, a process of ours under hard
// memory, CPU-time and wall-clock limits: whatever a file makes a decoder do
// costs that process, never this one, and only the copy asked for comes
// back. The header walk (PictureHeader) answers first, so the common hostile
// header is refused without starting anything. A helper that is killed,
// crashes or passes a limit is a verdict: too large when it ran out of
// memory on a picture of known size, not a picture otherwise.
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
    static PictureReader::Result readWithin(const QByteArray& data, qint64 pixels, const Limits& limits = Limits());
    static PictureReader::Result check(const QByteArray& data, const Limits& limits = Limits());
    // The picture written again in another format ("bmp", "png"...); empty
    // when it is no picture or cannot be written so.
    static QByteArray encode(const QByteArray& data, const QByteArray& format, const Limits& limits = Limits());

    // The quit: every helper still working is killed, and every later read
    // answers at once without starting one.
    static void stopAll();
    // Where the helper is (tests and tools built elsewhere set it).
    static void setHelperPath(const QString& path);
    static QString helperPath();
};

} // namespace cardora
