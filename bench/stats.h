// stats.h - the few figures the benchmark and soak programs print about a
// set of samples: median, 90th percentile, maximum and mean.
#ifndef BENCH_STATS_H
#define BENCH_STATS_H

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace bench {

struct Summary {
    std::size_t count = 0;
    double median = 0, p90 = 0, max = 0, mean = 0;
};

// Nearest-rank percentiles; all zero for no samples.
inline Summary summarize(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    auto rank = [&](double p) {
        std::size_t i = static_cast<std::size_t>(p * static_cast<double>(samples.size()) + 0.999999);
        return samples[std::min(samples.size(), std::max<std::size_t>(i, 1)) - 1];
    };
    s.median = rank(0.5);
    s.p90 = rank(0.9);
    s.max = samples.back();
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    return s;
}

}  // namespace bench

#endif
