#pragma once
// Texts laid out in their rectangles: where each line goes, and the size at which a text fits.
// Drawing lays a text out with the widths of the font it draws with; lint does it with the
// widths read from the font files (FontMetrics), so that it warns of what the screen would cut.
//
// A text that does not fit its rectangle at its size shrinks, a unit at a time, down to its
// smallest size (Text::minFontSize); what still does not fit there is cut and ends with "…".

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/math/math.h"

namespace platform {

class Text;

// --- Fonts ---------------------------------------------------------------------------------------

// The path of a system font file (`setting` when it names one), or empty when none is found.
std::string FindSystemFont(const std::string& setting, const char* file);

// The advance widths of a TrueType font's characters (no kerning, as the drawing has none).
class FontMetrics {
  public:
    // The font at `path`, or null (with `error` saying why) when it cannot be read.
    static std::unique_ptr<FontMetrics> Load(const std::string& path, std::string& error);
    // The UI's faces of DejaVu Sans, read once; null when the system has none.
    static const FontMetrics* Ui(bool bold);
    // The width of a run of UTF-8 text at `size` (characters the font lacks count as its
    // fallback glyph's).
    float Width(std::string_view run, float size) const;

  private:
    FontMetrics() = default;
    float units_per_em_ = 1000;
    std::vector<uint16_t> advances_;                   // by glyph
    std::vector<std::pair<uint32_t, uint16_t>> cmap_;  // character -> glyph, sorted
};

// --- Layout --------------------------------------------------------------------------------------

// One line of a text as laid out: its bytes [begin, end) of the text and its top-left corner;
// with `ellipsis` an ellipsis follows it, in place of what did not fit.
struct PlacedLine {
    size_t begin = 0, end = 0;
    Vector2 at;
    bool ellipsis = false;
};
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Lays a text out in `rect`: a line at each newline and, with `wrap`, wherever the next word
// would pass the rectangle's width (a word wider than the rectangle is cut between characters);
// trailing spaces do not count. With `truncate` only the lines that fit the height whole are kept
// (always the first). The block is placed by `alignment`; `measure` gives a run's width.
std::vector<PlacedLine> LayoutText(std::string_view text, Rect rect, float line_height,
                                   TextAnchor alignment, bool wrap, bool truncate,
                                   const std::function<float(std::string_view)>& measure);

// A run's width at a size.
using MeasureRun = std::function<float(std::string_view run, float size)>;

struct FittedText {
    float size = 0;  // the size it is drawn at (its line height too)
    std::vector<PlacedLine> lines;
    bool fits = false;  // whole, at `size`; false: cut, with an ellipsis
};
// The text at `size`, or at the largest size down to `min_size`, `step` at a time, at which it
// fits: no word cut and, with `truncate`, no line left out. At `min_size` what does not fit is
// cut: a word wider than the rectangle ends with an ellipsis, and so does the last line kept.
FittedText FitText(std::string_view text, Rect rect, float size, float min_size, float step,
                   TextAnchor alignment, bool wrap, bool truncate, const MeasureRun& measure);

// A Text's smallest size in canvas units: its minFontSize, or (0) three quarters of its size
// but not below 12; never above its size.
float SmallestFontSize(const Text& text);
// `text` laid out as `t` would be, in `rect` (canvas units), with `metrics`' widths.
FittedText FitTextComponent(const Text& t, std::string_view text, Rect rect,
                            const FontMetrics& metrics);
// The first of the game's screen shapes at which `text`, shown in `t`'s rectangle, does not fit
// even at `t`'s smallest size ("1280x720"), or empty when it fits at all of them (or there are
// no fonts to measure with). For lint, and for components that set texts they hold (a briefing).
std::string TextOverflow(const Text& t, std::string_view text);

}  // namespace platform
