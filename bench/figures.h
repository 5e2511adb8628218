#pragma once
// How the benches reduce and print what they measured: one "name value unit"
// line per figure.

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace bench {

inline void print(const char *name, double value, const char *unit) {
    std::printf("%s %.2f %s\n", name, value, unit);
    std::fflush(stdout);
}

inline void print(const QString &name, double value, const char *unit) {
    print(qPrintable(name), value, unit);
}

// The figure of one contender: "name_label value unit".
inline void print(const char *name, const char *label, double value, const char *unit) {
    std::printf("%s_%s %.2f %s\n", name, label, value, unit);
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

// The middle sample, or the mean of the two middle ones; NaN without samples.
inline double median(std::vector<double> values) {
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace bench
