#pragma once
// How the benches reduce and print what they measured: one "name value unit"
// line per figure.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

inline void print(const char *name, double value, const char *unit) {
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The value at or above that fraction of the samples; NaN without samples.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const auto rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

} // namespace bench
