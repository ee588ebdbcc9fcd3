#include "platform/OcrPlanner.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace cardora {

namespace {
constexpr int darkLimit = 160;      // ink, faint antialiased strokes included, and dark boxes
constexpr int lightLimit = 180;     // light marks inside a dark box
constexpr int smallGlyphLimit = 9;  // median glyph height the engine misreads at scale 1
constexpr double glyphTarget = 22.0;
constexpr int mosaicGap = 24;
constexpr int mosaicMargin = 16;
// Past this many glyph-sized blobs the picture is texture, not labels.
constexpr int maximumGlyphs = 4000;

struct Run {
    int y;
    int x0;
    int x1; // inclusive
};

int findRoot(std::vector<int>& parent, int i)
{
    while (parent[size_t(i)] != i) {
        parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        i = parent[size_t(i)];
    }
    return i;
}

double median(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : double(values[values.size() / 2]);
}

int lightPixels(const QImage& gray, const QRect& box)
{
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = box.left(); x <= box.right(); ++x)
            count += row[x] > lightLimit ? 1 : 0;
    }
    return count;
}

double meanLevel(const QImage& gray, const QRect& box)
{
    const QRect inside = box.intersected(gray.rect());
    if (inside.isEmpty())
        return 255.0;
    qint64 sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = inside.left(); x <= inside.right(); ++x)
            sum += row[x];
    }
    return double(sum) / double(inside.width() * inside.height());
}
} // namespace

double OcrPlanner::overlapOfSmaller(const QRect& a, const QRect& b)
{
    const QRect common = a.intersected(b);
    if (common.isEmpty())
        return 0.0;
    const double smaller = std::min(double(a.width()) * a.height(), double(b.width()) * b.height());
    return smaller > 0 ? double(common.width()) * common.height() / smaller : 0.0;
}

QList<OcrPlanner::Blob> OcrPlanner::darkBlobs(const QImage& gray, int limit)
{
    std::vector<Run> runs;
    std::vector<size_t> rowStart(size_t(gray.height()) + 1, 0);
    for (int y = 0; y < gray.height(); ++y) {
        rowStart[size_t(y)] = runs.size();
        const uchar* row = gray.constScanLine(y);
        int x = 0;
        while (x < gray.width()) {
            if (row[x] >= limit) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < gray.width() && row[x] < limit)
                ++x;
            runs.push_back({y, start, x - 1});
        }
    }
    rowStart[size_t(gray.height())] = runs.size();

    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int y = 1; y < gray.height(); ++y) {
        size_t above = rowStart[size_t(y) - 1];
        const size_t aboveEnd = rowStart[size_t(y)];
        for (size_t i = rowStart[size_t(y)]; i < rowStart[size_t(y) + 1]; ++i) {
            // Runs that touch, diagonals included.
            while (above < aboveEnd && runs[above].x1 < runs[i].x0 - 1)
                ++above;
            for (size_t j = above; j < aboveEnd && runs[j].x0 <= runs[i].x1 + 1; ++j) {
                const int a = findRoot(parent, int(i));
                const int b = findRoot(parent, int(j));
                if (a != b)
                    parent[size_t(std::max(a, b))] = std::min(a, b);
            }
        }
    }

    std::vector<int> index(runs.size(), -1);
    QList<Blob> blobs;
    for (size_t i = 0; i < runs.size(); ++i) {
        const int root = findRoot(parent, int(i));
        int& slot = index[size_t(root)];
        if (slot < 0) {
            slot = int(blobs.size());
            blobs.append({QRect(runs[i].x0, runs[i].y, runs[i].x1 - runs[i].x0 + 1, 1), 0});
        }
        Blob& blob = blobs[slot];
        blob.box = blob.box.united(QRect(runs[i].x0, runs[i].y, runs[i].x1 - runs[i].x0 + 1, 1));
        blob.pixels += runs[i].x1 - runs[i].x0 + 1;
    }
    return blobs;
}

QList<QRect> OcrPlanner::lightOnDarkAreas(const QImage& gray, const QList<Blob>& blobs)
{
    QList<QRect> areas;
    const double imageArea = double(gray.width()) * gray.height();
    for (const Blob& blob : blobs) {
        const QRect& box = blob.box;
        const double area = double(box.width()) * box.height();
        if (box.height() < 12 || box.height() > 160 || box.width() < box.height() || area > imageArea * 0.15)
            continue;
        // A filled box, not an outline or a stroke.
        if (blob.pixels < area * 0.5)
            continue;
        const QRect inner = box.adjusted(3, 3, -3, -3);
        if (inner.isEmpty())
            continue;
        const int light = lightPixels(gray, inner);
        const double innerArea = double(inner.width()) * inner.height();
        if (light >= innerArea * 0.03 && light <= innerArea * 0.6)
            areas.append(inner);
    }
    return areas;
}

QList<QRect> OcrPlanner::smallTextRows(const QImage& gray, const QList<Blob>& blobs)
{
    QList<QRect> glyphs;
    for (const Blob& blob : blobs) {
        const QRect& box = blob.box;
        if (box.height() >= 4 && box.height() <= 14 && box.width() <= box.height() * 3 && blob.pixels >= 4)
            glyphs.append(box);
    }
    if (glyphs.size() > maximumGlyphs)
        return {};
    std::sort(glyphs.begin(), glyphs.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });

    std::vector<bool> used(size_t(glyphs.size()), false);
    QList<QRect> rows;
    for (int i = 0; i < glyphs.size(); ++i) {
        if (used[size_t(i)])
            continue;
        used[size_t(i)] = true;
        QRect row = glyphs.at(i);
        std::vector<int> heights{glyphs.at(i).height()};
        QRect last = glyphs.at(i);
        for (int j = i + 1; j < glyphs.size(); ++j) {
            const QRect& next = glyphs.at(j);
            if (used[size_t(j)])
                continue;
            // Sorted by left edge: once one is too far, all the rest are.
            if (next.left() - row.right() > last.height() * 1.5)
                break;
            const int overlap = std::min(last.bottom(), next.bottom()) - std::max(last.top(), next.top());
            if (overlap < std::min(last.height(), next.height()) / 2)
                continue;
            if (next.height() > last.height() * 2.2 || last.height() > next.height() * 2.2)
                continue;
            used[size_t(j)] = true;
            row = row.united(next);
            heights.push_back(next.height());
            last = next;
        }
        const double typical = median(heights);
        if (heights.size() < 3 || typical > smallGlyphLimit || row.width() < row.height() * 2)
            continue;
        // Labels sit on light ground; glyph-sized grain in a dark picture does not.
        if (meanLevel(gray, row.adjusted(-2, -2, 2, 2)) < 170)
            continue;
        rows.append(row);
    }
    return rows;
}

OcrPlanner::Plan OcrPlanner::plan(const QImage& gray, const QList<QRect>& wellRead)
{
    Plan plan;
    auto alreadyRead = [&wellRead](const QRect& area) {
        return std::any_of(wellRead.begin(), wellRead.end(),
                           [&area](const QRect& line) { return overlapOfSmaller(line, area) > 0.5; });
    };
    const QList<Blob> blobs = darkBlobs(gray, darkLimit);
    for (const QRect& area : lightOnDarkAreas(gray, blobs)) {
        if (alreadyRead(area))
            continue;
        const double scale = area.height() < 40 ? 2.0 : 1.0;
        plan.spots.append({Kind::LightOnDark, area, scale, QRect()});
    }
    for (const QRect& row : smallTextRows(gray, blobs)) {
        if (alreadyRead(row))
            continue;
        const int pad = std::max(4, row.height() / 2);
        const QRect area = row.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        const double scale = std::clamp(std::round(glyphTarget / std::max(1, row.height()) * 2.0) / 2.0, 2.0, 4.0);
        plan.spots.append({Kind::SmallText, area, scale, QRect()});
    }
    if (plan.spots.isEmpty())
        return plan;

    int width = 0;
    int height = mosaicGap;
    for (Spot& spot : plan.spots) {
        const QSize size(int(std::ceil(spot.area.width() * spot.scale)), int(std::ceil(spot.area.height() * spot.scale)));
        spot.slot = QRect(QPoint(mosaicMargin, height), size);
        height += size.height() + mosaicGap;
        width = std::max(width, size.width() + 2 * mosaicMargin);
    }
    plan.mosaic = QImage(width, height, QImage::Format_Grayscale8);
    plan.mosaic.fill(255);
    QPainter painter(&plan.mosaic);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Spot& spot : plan.spots) {
        QImage piece = gray.copy(spot.area);
        if (spot.kind == Kind::LightOnDark)
            piece.invertPixels();
        painter.drawImage(spot.slot, piece);
    }
    painter.end();
    return plan;
}

int OcrPlanner::spotAt(const Plan& plan, const QRect& mosaicBox)
{
    const QPoint centre = mosaicBox.center();
    for (int i = 0; i < plan.spots.size(); ++i) {
        if (plan.spots.at(i).slot.contains(centre))
            return i;
    }
    return -1;
}

QRect OcrPlanner::toDiagram(const Spot& spot, const QRect& mosaicBox)
{
    const QRect local = mosaicBox.translated(-spot.slot.topLeft()).intersected(QRect(QPoint(0, 0), spot.slot.size()));
    const int x = spot.area.x() + int(std::floor(local.x() / spot.scale));
    const int y = spot.area.y() + int(std::floor(local.y() / spot.scale));
    const int w = int(std::ceil(local.width() / spot.scale));
    const int h = int(std::ceil(local.height() / spot.scale));
    return QRect(x, y, w, h);
}

} // namespace cardora
