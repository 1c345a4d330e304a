#pragma once
// How well each text drawn on a frame stands out from what is drawn behind it, as the WCAG
// contrast ratio (1:1 to 21:1). The frame is drawn twice, with and without its texts; a pixel the
// two pictures differ at belongs to a text, and what the second picture shows there is what that
// text is read against. No GL or GUI header is needed to use this one.

#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/picture.h"

namespace platform::window {

// A text as the frame drew it.
struct DrawnText {
    std::string what;  // the object's path, or "GUI label" and its text
    Rect box;          // window pixels round its lines
    Color color;       // as drawn: its opacity times its groups'
    float units = 0;   // its size in canvas units
    bool bold = false;
    // Text nobody has to read now: on a control that is switched off, or behind an open panel.
    bool exempt = false;
};

struct TextContrast {
    std::string what;
    double ratio = 0;   // the lowest ratio against 99% of the pixels behind it
    double needed = 0;  // 4.5, 3 for large text (24 units, or bold from 19), 0 when exempt
    int pixels = 0;     // how many of its pixels the measure saw
};

// sRGB relative luminance, 0 (black) to 1 (white), of an opaque colour.
double RelativeLuminance(Color c);
// (lighter + 0.05) / (darker + 0.05) of two opaque colours.
double ContrastRatio(Color a, Color b);
// What a text needs: 4.5, or 3 when large.
double NeededRatio(float units, bool bold);

// Each text of `texts` (in drawing order: a later one owns the pixels it shares with an earlier
// one) that has pixels of its own, with its ratio. The pictures have one size.
std::vector<TextContrast> MeasureContrast(const Picture& with_texts, const Picture& without_texts,
                                          const std::vector<DrawnText>& texts);

}  // namespace platform::window
