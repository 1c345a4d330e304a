#pragma once
// Comparing a screenshot with its reference, exactly: a pixel differs when any of its colour
// channels does (the frame is opaque; alpha is not compared). Mesa's software rasteriser draws
// the same picture byte for byte on every run, so any drift is a change. The report says how
// many pixels differ and where, and a diff picture shows them.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/services/picture.h"

namespace windowtest {

struct Comparison {
    bool same_size = false;
    long differing = 0;
    double share = 0;                                  // of all pixels
    int min_x = 0, min_y = 0, max_x = -1, max_y = -1;  // box around the differing pixels
    std::string first;  // the first few differing pixels: "(x, y) rgb a vs b"
};

inline Comparison compare(const platform::Picture& actual, const platform::Picture& expected) {
    Comparison c;
    c.same_size = actual.width == expected.width && actual.height == expected.height &&
                  actual.rgba.size() == expected.rgba.size();
    if (!c.same_size) return c;
    c.min_x = actual.width;
    c.min_y = actual.height;
    int listed = 0;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(actual.width) +
                        static_cast<size_t>(x)) *
                       4;
            int worst = 0;
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(actual.rgba[i + k] - expected.rgba[i + k]));
            if (worst == 0) continue;
            ++c.differing;
            c.min_x = std::min(c.min_x, x);
            c.min_y = std::min(c.min_y, y);
            c.max_x = std::max(c.max_x, x);
            c.max_y = std::max(c.max_y, y);
            if (listed++ < 5) {
                auto rgb = [&](const platform::Picture& p) {
                    return std::to_string(p.rgba[i]) + "," + std::to_string(p.rgba[i + 1]) + "," +
                           std::to_string(p.rgba[i + 2]);
                };
                c.first += " (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                           rgb(actual) + " vs " + rgb(expected) + ";";
            }
        }
    c.share =
        static_cast<double>(c.differing) / (static_cast<double>(actual.width) * actual.height);
    return c;
}

inline std::string describe(const Comparison& c) {
    if (!c.same_size) return "the sizes differ";
    if (c.differing == 0) return "identical";
    return std::to_string(c.differing) + " pixels differ (" + std::to_string(c.share * 100) +
           "%), inside x " + std::to_string(c.min_x) + ".." + std::to_string(c.max_x) + ", y " +
           std::to_string(c.min_y) + ".." + std::to_string(c.max_y) + ":" + c.first;
}

// The expected picture faded to a fifth of its brightness, with every pixel that differs in full
// red: where a change lies, at a glance. Pictures of two sizes give the actual one.
inline platform::Picture diff_picture(const platform::Picture& actual,
                                      const platform::Picture& expected) {
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.rgba.size() != expected.rgba.size())
        return actual;
    platform::Picture d = expected;
    for (size_t i = 0; i + 3 < d.rgba.size(); i += 4) {
        bool same = actual.rgba[i] == expected.rgba[i] &&
                    actual.rgba[i + 1] == expected.rgba[i + 1] &&
                    actual.rgba[i + 2] == expected.rgba[i + 2];
        for (size_t k = 0; k < 3; ++k)
            d.rgba[i + k] = same ? static_cast<uint8_t>(expected.rgba[i + k] / 5)
                                 : static_cast<uint8_t>(k == 0 ? 255 : 0);
        d.rgba[i + 3] = 255;
    }
    return d;
}

}  // namespace windowtest
