#include "platform/window/contrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::window {

namespace {
double linear(float channel) {
    double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// A pixel counts as the text's when a channel moved by more than this between the pictures
// (the faintest edges of anti-aliased glyphs are left out).
constexpr int kTouched = 8;
// The ratio reported is the one that all but this share of a text's pixels reach or pass: a
// stray pixel of something bright behind a letter does not decide it.
constexpr double kIgnoredShare = 0.01;
}  // namespace

double RelativeLuminance(Color c) {
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

double ContrastRatio(Color a, Color b) {
    double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double NeededRatio(float units, bool bold) {
    return units >= 24 || (bold && units >= 19) ? 3.0 : 4.5;
}

std::vector<TextContrast> MeasureContrast(const Picture& with, const Picture& without,
                                          const std::vector<DrawnText>& texts) {
    std::vector<TextContrast> out;
    if (with.width != without.width || with.height != without.height || with.empty() ||
        with.rgba.size() != without.rgba.size())
        return out;
    const int w = with.width, h = with.height;
    // Who owns each touched pixel: the last text drawn whose box holds it.
    std::vector<int> owner(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
    for (size_t t = 0; t < texts.size(); ++t) {
        const Rect& b = texts[t].box;
        int x0 = std::max(0, static_cast<int>(std::floor(b.x)));
        int y0 = std::max(0, static_cast<int>(std::floor(b.y)));
        int x1 = std::min(w, static_cast<int>(std::ceil(b.xMax())));
        int y1 = std::min(h, static_cast<int>(std::ceil(b.yMax())));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
                const uint8_t* a = &with.rgba[i * 4];
                const uint8_t* c = &without.rgba[i * 4];
                int moved = 0;
                for (int k = 0; k < 3; ++k)
                    moved = std::max(moved, std::abs(a[k] - c[k]));
                if (moved > kTouched) owner[i] = static_cast<int>(t);
            }
    }
    std::vector<std::vector<double>> ratios(texts.size());
    for (size_t i = 0; i < owner.size(); ++i) {
        if (owner[i] < 0) continue;
        const DrawnText& t = texts[static_cast<size_t>(owner[i])];
        const uint8_t* c = &without.rgba[i * 4];
        Color behind{c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1};
        float a = std::clamp(t.color.a, 0.0f, 1.0f);
        Color ink{t.color.r * a + behind.r * (1 - a), t.color.g * a + behind.g * (1 - a),
                  t.color.b * a + behind.b * (1 - a), 1};
        ratios[static_cast<size_t>(owner[i])].push_back(ContrastRatio(ink, behind));
    }
    for (size_t t = 0; t < texts.size(); ++t) {
        std::vector<double>& r = ratios[t];
        if (r.empty()) continue;
        size_t at = static_cast<size_t>(std::floor(kIgnoredShare * static_cast<double>(r.size())));
        std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(at), r.end());
        TextContrast c;
        c.what = texts[t].what;
        c.ratio = r[at];
        c.needed = texts[t].exempt ? 0 : NeededRatio(texts[t].units, texts[t].bold);
        c.pixels = static_cast<int>(r.size());
        out.push_back(c);
    }
    return out;
}

}  // namespace platform::window
