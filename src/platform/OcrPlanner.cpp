#include "platform/OcrPlanner.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace cardora {

namespace {

bool stopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

constexpr int darkLimit = 160;      // ink, faint antialiased strokes included, and dark boxes
constexpr int lightLimit = 180;     // light marks inside a dark box
constexpr int smallRowLimit = 13;   // row height the engine misreads at scale 1
constexpr int lightSmallRow = 16;   // the same for light text, descenders included
constexpr int longestGlyphRun = 40;
constexpr double glyphTarget = 22.0;
// Tiny dark text, often blurred by shrinking or JPEG, is read best somewhat larger.
constexpr int tinyRowLimit = 11;
constexpr double tinyRowScale = 2.5;
constexpr int mosaicGap = 24;
constexpr int mosaicMargin = 16;
// Past this many glyph-sized blobs the picture is texture, not labels.
constexpr int maximumGlyphs = 4000;
// Light marks stand out by this much from the mean of the square around them.
constexpr int neighbourhood = 8;
constexpr int standOut = 40;
constexpr int lightMark = 110;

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

// The mean level of the frame between two boxes around a row: its ground,
// without the glyphs themselves.
double ringLevel(const QImage& gray, const QRect& row, int inner, int outer)
{
    const QRect outside = row.adjusted(-outer, -outer, outer, outer).intersected(gray.rect());
    const QRect hole = row.adjusted(-inner, -inner, inner, inner);
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = outside.top(); y <= outside.bottom(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = outside.left(); x <= outside.right(); ++x) {
            if (!hole.contains(x, y)) {
                sum += line[x];
                ++count;
            }
        }
    }
    return count ? double(sum) / double(count) : 255.0;
}

// Ink to black and ground to white, whatever the picture behind them: the
// darkest and lightest few percent set the ends.
void stretchContrast(QImage& piece)
{
    std::array<int, 256> histogram{};
    for (int y = 0; y < piece.height(); ++y) {
        const uchar* line = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x)
            ++histogram[line[x]];
    }
    const qint64 total = qint64(piece.width()) * piece.height();
    auto level = [&](double share) {
        qint64 seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[size_t(v)];
            if (seen >= total * share)
                return v;
        }
        return 255;
    };
    const int low = level(0.03);
    const int high = level(0.6);
    if (high - low < 16)
        return;
    for (int y = 0; y < piece.height(); ++y) {
        uchar* line = piece.scanLine(y);
        for (int x = 0; x < piece.width(); ++x)
            line[x] = uchar(std::clamp((line[x] - low) * 255 / (high - low), 0, 255));
    }
}
// Underlines and leader lines through a label make the engine read a
// different word or none: what runs longer than any glyph becomes paper.
// Upright runs taller than the glyphs are the rims of boxes and leader
// lines beside the label.
void eraseRules(QImage& piece, int tallestGlyph)
{
    std::vector<uchar> dark(size_t(piece.width()) * size_t(piece.height()));
    for (int y = 0; y < piece.height(); ++y) {
        const uchar* line = piece.constScanLine(y);
        for (int x = 0; x < piece.width(); ++x)
            dark[size_t(y) * size_t(piece.width()) + size_t(x)] = line[x] < darkLimit ? 1 : 0;
    }
    auto isDark = [&dark, &piece](int x, int y) { return dark[size_t(y) * size_t(piece.width()) + size_t(x)] != 0; };
    for (int y = 0; y < piece.height(); ++y) {
        uchar* line = piece.scanLine(y);
        int x = 0;
        while (x < piece.width()) {
            if (!isDark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < piece.width() && isDark(x, y))
                ++x;
            if (x - start > longestGlyphRun)
                std::fill(line + start, line + x, uchar(255));
        }
    }
    if (tallestGlyph <= 0)
        return;
    for (int x = 0; x < piece.width(); ++x) {
        int y = 0;
        while (y < piece.height()) {
            if (!isDark(x, y)) {
                ++y;
                continue;
            }
            const int start = y;
            while (y < piece.height() && isDark(x, y))
                ++y;
            if (y - start > tallestGlyph) {
                for (int k = start; k < y; ++k)
                    piece.scanLine(k)[x] = 255;
            }
        }
    }
}
// The faint rims of a box and the texture behind it, inverted, become
// grey marks the engine reads as letters: light grey becomes paper.
void whitenGround(QImage& piece)
{
    for (int y = 0; y < piece.height(); ++y) {
        uchar* line = piece.scanLine(y);
        for (int x = 0; x < piece.width(); ++x) {
            if (line[x] >= darkLimit)
                line[x] = 255;
        }
    }
}
// Mostly light, evenly light ground with some ink on it.
bool onPaper(const QImage& gray, const QRect& area)
{
    qint64 sum = 0;
    qint64 paper = 0;
    qint64 ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const uchar* line = gray.constScanLine(y);
        for (int x = area.left(); x <= area.right(); ++x) {
            if (line[x] < darkLimit) {
                ++ink;
            } else {
                sum += line[x];
                ++paper;
            }
        }
    }
    return paper > 0 && double(sum) / double(paper) >= 200.0 && ink <= (ink + paper) * 2 / 5;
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

QList<OcrPlanner::Blob> OcrPlanner::darkBlobs(const QImage& gray, int limit, int longestRun,
                                             const std::atomic<bool>* stop)
{
    std::vector<Run> runs;
    std::vector<size_t> rowStart(size_t(gray.height()) + 1, 0);
    for (int y = 0; y < gray.height(); ++y) {
        if (stopped(stop))
            return {};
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
            if (x - start <= longestRun)
                runs.push_back({y, start, x - 1});
        }
    }
    rowStart[size_t(gray.height())] = runs.size();

    std::vector<int> parent(runs.size());
    std::iota(parent.begin(), parent.end(), 0);
    for (int y = 1; y < gray.height(); ++y) {
        if (stopped(stop))
            return {};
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
        // Label boxes are wider than high; disks and squares are drawing.
        if (box.height() < 12 || box.height() > 160 || box.width() < box.height() * 1.2 || area > imageArea * 0.15)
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

QList<QRect> OcrPlanner::glyphRows(const QImage& gray, const QList<Blob>& blobs, int minimumHeight,
                                   int maximumHeight, bool lightGround)
{
    QList<QRect> glyphs;
    for (const Blob& blob : blobs) {
        const QRect& box = blob.box;
        if (box.height() >= minimumHeight && box.height() <= maximumHeight && box.width() <= box.height() * 3
            && blob.pixels >= 4)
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
        QList<QRect> members{glyphs.at(i)};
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
            members.append(next);
            last = next;
        }
        if (!lightGround && heights.size() >= 3) {
            // The ground beside a dark box is lighter than the box: its rim
            // joins the letters as a tall sliver, which is no letter.
            std::vector<int> sorted = heights;
            std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
            const double tallest = sorted[sorted.size() / 2] * 1.6;
            int innerTallest = 0;
            for (int k = 1; k + 1 < members.size(); ++k)
                innerTallest = std::max(innerTallest, members.at(k).height());
            QRect trimmed;
            for (int k = 0; k < members.size(); ++k) {
                const QRect& member = members.at(k);
                // A thin upright at either end, taller than any letter between.
                const bool rim = (k == 0 || k + 1 == members.size()) && member.width() * 3 < member.height()
                                 && member.height() * 4 > innerTallest * 5;
                if (member.height() <= tallest && !rim)
                    trimmed = trimmed.united(member);
            }
            row = trimmed;
        }
        if (heights.size() < 3 || row.width() < row.height() * 2)
            continue;
        // Labels stand out from their ground: glyph-sized grain in a picture does not.
        const double ground = ringLevel(gray, row, 2, 5);
        if (lightGround ? ground < 170 : ground > 110)
            continue;
        rows.append(row);
    }
    return rows;
}

QList<OcrPlanner::Blob> OcrPlanner::glyphBlobs(const QImage& gray, const std::atomic<bool>* stop)
{
    // Long runs are lines and rules, also where they touch or underline text.
    return darkBlobs(gray, darkLimit, longestGlyphRun, stop);
}

QList<QRect> OcrPlanner::darkTextRows(const QImage& gray, const QList<Blob>& glyphs)
{
    return glyphRows(gray, glyphs, 4, 24, true);
}

QList<OcrPlanner::SlantedRow> OcrPlanner::slantedRows(const QImage& gray, const QList<Blob>& blobs,
                                                      const QList<QRect>& levelRows)
{
    QList<QRect> glyphs;
    for (const Blob& blob : blobs) {
        const QRect& box = blob.box;
        if (box.height() < 6 || box.height() > 30 || box.width() > box.height() * 2 || blob.pixels < 6)
            continue;
        const bool level = std::any_of(levelRows.begin(), levelRows.end(),
                                       [&box](const QRect& row) { return row.contains(box.center()); });
        if (!level)
            glyphs.append(box);
    }
    if (glyphs.size() > maximumGlyphs / 4)
        return {};

    auto neighbourAlong = [&glyphs](int from, double degrees, double sign, const std::vector<bool>& taken) {
        const QPointF c = QRectF(glyphs.at(from)).center();
        const double reach = glyphs.at(from).height() * 1.8;
        int best = -1;
        double bestDistance = reach;
        for (int k = 0; k < glyphs.size(); ++k) {
            if (k == from || taken[size_t(k)])
                continue;
            const QPointF d = QRectF(glyphs.at(k)).center() - c;
            const double distance = std::hypot(d.x(), d.y());
            if (distance > std::max(reach, glyphs.at(k).height() * 1.8) || distance >= bestDistance || distance < 1)
                continue;
            const double direction = std::atan2(d.y(), d.x()) * 180.0 / M_PI;
            double difference = std::fmod(std::fabs(direction - (sign > 0 ? degrees : degrees + 180.0)), 360.0);
            difference = std::min(difference, 360.0 - difference);
            if (difference > 15.0)
                continue;
            best = k;
            bestDistance = distance;
        }
        return best;
    };

    std::vector<bool> used(size_t(glyphs.size()), false);
    QList<SlantedRow> rows;
    for (int seed = 0; seed < glyphs.size(); ++seed) {
        if (used[size_t(seed)])
            continue;
        const QPointF c = QRectF(glyphs.at(seed)).center();
        // Each near glyph gives a direction to try.
        for (int k = 0; k < glyphs.size(); ++k) {
            if (k == seed || used[size_t(k)])
                continue;
            const QPointF d = QRectF(glyphs.at(k)).center() - c;
            const double distance = std::hypot(d.x(), d.y());
            if (distance > glyphs.at(seed).height() * 1.8 || distance < 1 || d.x() <= 0)
                continue;
            const double degrees = std::atan2(d.y(), d.x()) * 180.0 / M_PI;
            // A few degrees of slant the engine reads by itself.
            if (std::fabs(degrees) < 20.0 || std::fabs(degrees) > 80.0)
                continue;
            std::vector<bool> taken = used;
            taken[size_t(seed)] = true;
            std::vector<int> chain{seed};
            for (double sign : {1.0, -1.0}) {
                int at = seed;
                for (int next = neighbourAlong(at, degrees, sign, taken); next >= 0;
                     next = neighbourAlong(at, degrees, sign, taken)) {
                    taken[size_t(next)] = true;
                    chain.push_back(next);
                    at = next;
                }
            }
            if (chain.size() < 4)
                continue;
            QRect area;
            for (int member : chain)
                area = area.united(glyphs.at(member));
            // A chain that is no wider than high in its own direction is a clump.
            const double length = std::hypot(area.width(), area.height());
            if (length < glyphs.at(seed).height() * 3)
                continue;
            // Written on paper, not read into the grain of a picture.
            if (!onPaper(gray, area))
                continue;
            for (int member : chain)
                used[size_t(member)] = true;
            rows.append({area, degrees});
            break;
        }
    }
    // A word gap or an uneven letter can break one slanted label into
    // pieces along the same line: join them.
    for (int i = 0; i < rows.size(); ++i) {
        for (int j = i + 1; j < rows.size(); ++j) {
            const SlantedRow& a = rows.at(i);
            const SlantedRow& b = rows.at(j);
            if (std::fabs(a.degrees - b.degrees) < 12.0 && a.area.adjusted(-15, -15, 15, 15).intersects(b.area)) {
                rows[i] = {a.area.united(b.area), (a.degrees + b.degrees) / 2.0};
                rows.removeAt(j);
                j = i;
            }
        }
    }
    return rows;
}

QList<QRect> OcrPlanner::lightTextRows(const QImage& gray, const std::atomic<bool>* stop)
{
    return glyphRows(gray, darkBlobs(lighterThanAround(gray, stop), 128, INT_MAX, stop), 5, 40, false);
}

QImage OcrPlanner::lighterThanAround(const QImage& gray, const std::atomic<bool>* stop)
{
    // A fixed level misses thin light strokes that shrinking and JPEG have
    // dimmed, and a dark box on dark ground is no box of its own: a pixel
    // counts as a light mark when it stands out from its neighbourhood.
    const int w = gray.width();
    const int h = gray.height();
    QImage marks(gray.size(), QImage::Format_Grayscale8);
    // Sums of each column over the rows of the window, kept up to date as
    // the window moves down, and running sums of those along the row.
    std::vector<int> column(size_t(w), 0);
    std::vector<qint64> band(size_t(w) + 1, 0);
    int top = 0;    // first row in the column sums
    int bottom = 0; // one past the last
    for (int y = 0; y < h; ++y) {
        if (stopped(stop))
            return {};
        for (; bottom < std::min(h, y + neighbourhood + 1); ++bottom) {
            const uchar* line = gray.constScanLine(bottom);
            for (int x = 0; x < w; ++x)
                column[size_t(x)] += line[x];
        }
        for (; top < y - neighbourhood; ++top) {
            const uchar* line = gray.constScanLine(top);
            for (int x = 0; x < w; ++x)
                column[size_t(x)] -= line[x];
        }
        for (int x = 0; x < w; ++x)
            band[size_t(x) + 1] = band[size_t(x)] + column[size_t(x)];
        const qint64 rows = bottom - top;
        const uchar* line = gray.constScanLine(y);
        uchar* out = marks.scanLine(y);
        for (int x = 0; x < w; ++x) {
            out[x] = 255;
            const qint64 level = line[x];
            if (level <= lightMark)
                continue;
            // Darker on both sides: a letter inside its box. The ground just
            // outside a dark box is darker on one side only.
            const int x0 = std::max(0, x - neighbourhood);
            const int x1 = std::min(w, x + neighbourhood + 1);
            const qint64 leftCount = (x - x0) * rows;
            const qint64 rightCount = (x1 - x - 1) * rows;
            const bool leftDarker = leftCount == 0 || (level - standOut) * leftCount > band[size_t(x)] - band[size_t(x0)];
            const bool rightDarker
                = rightCount == 0 || (level - standOut) * rightCount > band[size_t(x1)] - band[size_t(x) + 1];
            if (leftDarker && rightDarker && leftCount + rightCount > 0)
                out[x] = 0;
        }
    }
    return marks;
}

OcrPlanner::Plan OcrPlanner::plan(const QImage& gray, const QList<QRect>& wellRead, const QList<QRect>& read,
                                  const std::atomic<bool>* stop)
{
    Plan plan;
    auto covered = [](const QList<QRect>& lines, const QRect& area) {
        return std::any_of(lines.begin(), lines.end(),
                           [&area](const QRect& line) { return overlapOfSmaller(line, area) > 0.5; });
    };
    // Where the first pass read anything at all, an inverted look finds nothing more.
    auto alreadyRead = [&](const QRect& area) { return covered(wellRead, area) || covered(read, area); };
    const QList<Blob> blobs = darkBlobs(gray, darkLimit, INT_MAX, stop);
    for (const QRect& area : lightOnDarkAreas(gray, blobs)) {
        if (alreadyRead(area))
            continue;
        const double scale = area.height() < 24 ? 2.0 : 1.0;
        plan.spots.append({Kind::LightOnDark, area, scale, QRect()});
    }
    const QList<QRect> lightRows = lightTextRows(gray, stop);
    if (stopped(stop))
        return {};
    for (const QRect& row : lightRows) {
        const bool known = std::any_of(plan.spots.begin(), plan.spots.end(), [&row](const Spot& spot) {
            return overlapOfSmaller(spot.area, row) > 0.5;
        });
        if (known || alreadyRead(row))
            continue;
        const int pad = std::max(4, row.height() / 2);
        const QRect area = row.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        // Small light text loses its thin strokes to shrinking and JPEG: enlarge it well.
        const double least = row.height() <= tinyRowLimit ? tinyRowScale : row.height() <= lightSmallRow ? 2.0 : 1.0;
        const double scale = std::clamp(std::round(glyphTarget / std::max(1, row.height()) * 2.0) / 2.0, least, 4.0);
        Spot spot{Kind::LightOnDark, area, scale, QRect()};
        spot.tallestGlyph = row.height() * 13 / 10;
        plan.spots.append(spot);
    }
    const QList<Blob> glyphs = glyphBlobs(gray, stop);
    if (stopped(stop))
        return {};
    const QList<QRect> levelRows = darkTextRows(gray, glyphs);
    for (const SlantedRow& row : slantedRows(gray, glyphs, levelRows + wellRead + read)) {
        const int pad = 8;
        const QRect area = row.area.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        Spot spot{Kind::DarkText, area, 1.5, QRect()};
        spot.degrees = row.degrees;
        plan.spots.append(spot);
    }
    for (const QRect& row : levelRows) {
        // Small rows are looked at again unless read surely; larger ones
        // only when the first pass read nothing there.
        const bool small = row.height() <= smallRowLimit;
        if (covered(wellRead, row) || (!small && covered(read, row)))
            continue;
        const int pad = std::max(4, row.height() / 2);
        const QRect area = row.adjusted(-pad, -pad, pad, pad).intersected(gray.rect());
        const double target = small ? glyphTarget : glyphTarget * 1.4;
        const double least = row.height() <= tinyRowLimit ? tinyRowScale : small ? 2.0 : 1.5;
        const double scale = std::clamp(std::round(target / std::max(1, row.height()) * 2.0) / 2.0, least, 4.0);
        plan.spots.append({Kind::DarkText, area, scale, QRect()});
    }
    if (plan.spots.isEmpty())
        return plan;

    int width = 0;
    int height = mosaicGap;
    for (Spot& spot : plan.spots) {
        const QSizeF turned = QTransform().rotate(-spot.degrees).mapRect(QRectF(spot.area)).size();
        const QSize size(int(std::ceil(turned.width() * spot.scale)), int(std::ceil(turned.height() * spot.scale)));
        spot.slot = QRect(QPoint(mosaicMargin, height), size);
        height += size.height() + mosaicGap;
        width = std::max(width, size.width() + 2 * mosaicMargin);
    }
    plan.mosaic = QImage(width, height, QImage::Format_Grayscale8);
    plan.mosaic.fill(255);
    QPainter painter(&plan.mosaic);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Spot& spot : plan.spots) {
        if (stopped(stop))
            return {};
        QImage piece = gray.copy(spot.area);
        if (spot.kind == Kind::LightOnDark)
            piece.invertPixels();
        stretchContrast(piece);
        eraseRules(piece, spot.tallestGlyph);
        if (spot.kind == Kind::LightOnDark)
            whitenGround(piece);
        if (spot.degrees != 0) {
            // Turned level about the slot's centre, on white paper.
            painter.save();
            painter.fillRect(spot.slot, Qt::white);
            painter.setClipRect(spot.slot);
            painter.translate(QRectF(spot.slot).center());
            painter.rotate(-spot.degrees);
            painter.scale(spot.scale, spot.scale);
            painter.drawImage(QPointF(-piece.width() / 2.0, -piece.height() / 2.0), piece);
            painter.restore();
        } else {
            painter.drawImage(spot.slot, piece);
        }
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
    // Slanted text keeps the box around its whole row.
    if (spot.degrees != 0)
        return spot.area;
    const QRect local = mosaicBox.translated(-spot.slot.topLeft()).intersected(QRect(QPoint(0, 0), spot.slot.size()));
    const int x = spot.area.x() + int(std::floor(local.x() / spot.scale));
    const int y = spot.area.y() + int(std::floor(local.y() / spot.scale));
    const int w = int(std::ceil(local.width() / spot.scale));
    const int h = int(std::ceil(local.height() / spot.scale));
    return QRect(x, y, w, h);
}

} // namespace cardora
