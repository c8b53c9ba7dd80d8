#pragma once
// One row of the `make bench` table: a figure of Kestrune beside its reference
// measured in the same run, their ratio, the target and whether it is met.
// Rows are written as tab-separated lines as soon as they are measured;
// bench/run.sh prints each as it comes and lines them all up at the end.

#include <cstdio>
#include <string>

namespace kestrune::bench {

struct Row {
    enum Target {
        Ratio, // Kestrune ÷ reference ≤ limit
        Below,  // Kestrune < limit, in the row's unit
        Within, // Kestrune <= reference + limit, in the row's unit
    };
    std::string figure;
    std::string unit;
    double kestrune = 0; // 0: not measured
    double reference = 0;
    std::string referenceName;
    Target target = Below;
    double limit = 0;
    std::string note;
    bool zeroIsMeasured = false; // a figure such as CPU use may well be 0; not measured is then < 0
    // For Ratio: the ratio shown and judged when it is not that of the two
    // figures (the median of the ratios of rounds run in turns, say).
    double ratio = 0;
};

inline void printRow(const Row& r)
{
    const bool measured = r.zeroIsMeasured ? r.kestrune >= 0 && r.reference >= 0 : r.kestrune > 0 && r.reference > 0;
    const double ratio = !measured ? 0 : r.ratio > 0 ? r.ratio : r.reference > 0 ? r.kestrune / r.reference : 0;
    char target[64];
    bool met = false;
    if (r.target == Row::Ratio) {
        std::snprintf(target, sizeof target, "<= %.2fx", r.limit);
        met = measured && ratio <= r.limit;
    } else if (r.target == Row::Within) {
        std::snprintf(target, sizeof target, "<= ref + %g %s", r.limit, r.unit.c_str());
        met = measured && r.kestrune <= r.reference + r.limit;
    } else {
        std::snprintf(target, sizeof target, "< %g %s", r.limit, r.unit.c_str());
        met = measured && r.kestrune < r.limit;
    }
    std::printf("%s (%s)\t%.2f\t%.2f (%s)\t%.2f\t%s\t%s\t%s\n", r.figure.c_str(), r.unit.c_str(), r.kestrune,
                r.reference, r.referenceName.c_str(), ratio, target,
                !measured ? "not measured"
                    : met ? "yes"
                          : "NO",
                r.note.c_str());
    std::fflush(stdout);
}

// How long a group of rows took: a line of its own, "#", the group, seconds.
inline void printGroup(const char* group, double seconds)
{
    std::printf("#\t%s\t%.0f\n", group, seconds);
    std::fflush(stdout);
}

} // namespace kestrune::bench
