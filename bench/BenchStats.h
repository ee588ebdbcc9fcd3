#pragma once

#include <QList>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

// Prints the spread of repeated timings in milliseconds.
inline void printTimings(const char* what, QList<double> ms)
{
    if (ms.isEmpty()) {
        std::printf("%s: no runs\n", what);
        return;
    }
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    // Nearest rank: the smallest time that at least 90% of the runs reach.
    const auto rank = [&](double share) { return ms.at(qsizetype(std::ceil(double(ms.size()) * share)) - 1); };
    std::printf("%s: runs=%lld min=%.2f ms median=%.2f ms mean=%.2f ms p90=%.2f ms p95=%.2f ms max=%.2f ms\n", what,
                static_cast<long long>(ms.size()), ms.first(), ms.at(ms.size() / 2), mean, rank(0.9), rank(0.95),
                ms.last());
    std::fflush(stdout);
}
