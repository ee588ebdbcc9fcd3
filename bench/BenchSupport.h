#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

#include <functional>

// Runs the event loop until the condition holds or the time is up; one turn
// waits at most sliceMs for events.
inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs, int sliceMs = 5)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, sliceMs);
    }
    return true;
}

// Noise does not compress: a 2600 x 2600 picture is about 20 MB of PNG.
inline QByteArray noisePng(int side = 2600)
{
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0xffffffu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

// A photo's texture: smooth colour with noise, which JPEG keeps large.
inline QImage photoTexture(int width = 4000, int height = 3000)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(40));
            line[x] = qRgb(60 + x * 120 / width + noise, 90 + y * 100 / height + noise, 70 + noise);
        }
    }
    return image;
}

// A shaded region, as a drawn organ has: it keeps a diagram's PNG near
// 700 KB instead of flat colour's few.
inline QImage shadingPatch()
{
    QImage shading(560, 440, QImage::Format_RGB32);
    QRandomGenerator random(5);
    for (int y = 0; y < shading.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(shading.scanLine(y));
        for (int x = 0; x < shading.width(); ++x) {
            const int tone = 150 + int(random.bounded(60));
            row[x] = qRgb(tone, tone / 2 + 40, tone / 3 + 30);
        }
    }
    return shading;
}

// How late a timer of tickMs fires; the worst lateness while it runs: how
// long the GUI thread stood still.
class StallMeter {
public:
    static constexpr int tickMs = 5;

    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick(); // a stall at the very end counts too
        m_timer.stop();
        return m_worst;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_worst = std::max(m_worst, double(now - m_last) / 1e6 - tickMs);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};
