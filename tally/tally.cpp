#include "tally.h"

#include <algorithm>

TTally MergeTally(std::span<const TTally> said) {
    // The enum's order is the merge's.
    TTally merged = TTally::Unknown;
    for (const TTally tally : said)
        merged = std::max(merged, tally);
    return merged;
}
