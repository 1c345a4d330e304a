/*
 * Measures text with the advance widths of TrueType fonts and breaks it into lines placed in a
 * rectangle. Text is first broken into byte ranges, then the lines that fit the height are
 * counted, and last the kept lines get their corners. One entry point does this once at a given
 * line height; another repeats the breaking at smaller and smaller sizes until the text fits or
 * the smallest size is reached. The overflow check runs that fitting for several screen shapes,
 * with widths from the system's fonts. Lines hold offsets, not characters, so they mean something
 * only beside the text they were made from.
 */
#include "platform/ui/text_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ui/layout.h"
#include "platform/ui/ui.h"

namespace platform {

// --- Fonts. -----------------------------------------------------------------------------------

namespace {
// The system's font folders, searched for DejaVu Sans when the settings name no font.
constexpr const char* kFontFolders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF",
                                        "/usr/share/fonts/dejavu", "/usr/local/share/fonts"};

// Big-endian, the byte order of TrueType files: bytes 1, 2 give 258. The range read must lie
// inside `d`.
uint32_t be(const std::vector<uint8_t>& d, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | d[at + static_cast<size_t>(i)];
    return v;
}

// The next character of UTF-8 `s` from `i` (moved past it); a byte that starts none reads as
// itself.
uint32_t next_char(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i++]);
    // The lead byte tells how many bytes follow: E2 80 A6 has 2 more and keeps 2 from its lead,
    // then 2 << 6 | 0 = 128, then 128 << 6 | 0x26 = 0x2026.
    int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    uint32_t c = more == 3 ? b & 0x07u : more == 2 ? b & 0x0Fu : more == 1 ? b & 0x1Fu : b;
    // Stops at the first byte that is no continuation, so a sequence cut short does not swallow
    // the character after it.
    for (; more > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; --more)
        c = c << 6 | (static_cast<unsigned char>(s[i++]) & 0x3Fu);
    return c;
}
}  // namespace

std::string FindSystemFont(const std::string& setting, const char* file) {
    // A path from the settings is returned without looking whether it exists; loading it reports
    // the failure.
    if (!setting.empty()) return setting;
    for (const char* folder : kFontFolders) {
        // With an error code, `exists` returns false for a folder it cannot look into instead of
        // throwing.
        std::error_code ec;
        std::string path = std::string(folder) + "/" + file;
        if (std::filesystem::exists(path, ec)) return path;
    }
    return {};
}

std::unique_ptr<FontMetrics> FontMetrics::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto bad = [&](const std::string& why) {
        error = path + ": " + why;
        return nullptr;
    };
    // The directory starts after a 12-byte header. A stream that failed to open is false here,
    // which tells an unreadable file from one that is merely too short.
    if (d.size() < 12) return bad(in ? "is not a TrueType font" : "cannot be read");
    // The table directory: tag, checksum, offset, length.
    size_t head = 0, hhea = 0, hmtx = 0, cmap = 0;
    const uint32_t tables = be(d, 4, 2);
    // Each directory record takes 16 bytes; the bound keeps the whole record inside the file even
    // when the count claims more.
    for (uint32_t t = 0; t < tables && 12 + 16 * (t + 1) <= d.size(); ++t) {
        const size_t at = 12 + 16 * t;
        const std::string tag(reinterpret_cast<const char*>(&d[at]), 4);
        const size_t offset = be(d, at + 8, 4), length = be(d, at + 12, 4);
        if (offset + length > d.size()) return bad("a table lies outside the file");
        if (tag == "head") head = offset;
        if (tag == "hhea") hhea = offset;
        if (tag == "hmtx") hmtx = offset;
        if (tag == "cmap") cmap = offset;
    }
    // Offset 0 can stand for "not found", since the file's own header lies there.
    if (!head || !hhea || !hmtx || !cmap) return bad("has no character widths");
    std::unique_ptr<FontMetrics> m(new FontMetrics);
    // At least 1, because `Width` divides by it.
    m->units_per_em_ = static_cast<float>(std::max<uint32_t>(1, be(d, head + 18, 2)));
    // The count of width records in hmtx. Each is 4 bytes, the advance in the first 2, so only
    // those are read.
    const uint32_t metrics = be(d, hhea + 34, 2);
    if (hmtx + 4 * static_cast<size_t>(metrics) > d.size()) return bad("its widths are cut short");
    for (uint32_t g = 0; g < metrics; ++g)
        m->advances_.push_back(static_cast<uint16_t>(be(d, hmtx + 4 * g, 2)));
    // The Unicode map of format 4 (the characters of the basic plane).
    size_t sub = 0;
    // Of several maps that qualify, the last one listed is used. The 14 bytes asked for cover the
    // map's fixed header, which is read next.
    for (uint32_t i = 0, n = be(d, cmap + 2, 2); i < n && cmap + 12 + 8 * i <= d.size(); ++i) {
        const size_t rec = cmap + 4 + 8 * i;
        const uint32_t platform = be(d, rec, 2), encoding = be(d, rec + 2, 2);
        const size_t at = cmap + be(d, rec + 4, 4);
        if (at + 14 <= d.size() && be(d, at, 2) == 4 &&
            ((platform == 3 && encoding == 1) || platform == 0))
            sub = at;
    }
    if (!sub) return bad("has no Unicode character map");
    // The header stores twice the segment count. Four arrays of 2-byte values follow, one value
    // per segment in each, with a 2-byte pad between the ends and the starts.
    const size_t segs = be(d, sub + 6, 2) / 2;
    const size_t ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
                 ranges = deltas + 2 * segs;
    // The ranges come last, so this one check covers all four arrays.
    if (ranges + 2 * segs > d.size()) return bad("its character map is cut short");
    for (size_t s = 0; s < segs; ++s) {
        const uint32_t end = be(d, ends + 2 * s, 2), start = be(d, starts + 2 * s, 2);
        const uint32_t delta = be(d, deltas + 2 * s, 2), range = be(d, ranges + 2 * s, 2);
        // `c` is wider than 16 bits so that it can step past an end of 0xFFFF; that code itself
        // closes the table and is no character.
        for (uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
            uint32_t glyph = 0;
            if (range == 0) {
                // The sum wraps at 65536, which lets a delta act as negative: character 65 with
                // delta 65508 gives glyph 37.
                glyph = (c + delta) & 0xFFFF;
            } else {
                // A range offset counts bytes from its own place in the array: for segment 2,
                // range 8 and the fourth character, ranges + 4 + 8 + 6.
                const size_t at = ranges + 2 * s + range + 2 * (c - start);
                if (at + 2 > d.size()) continue;
                glyph = be(d, at, 2);
                if (glyph) glyph = (glyph + delta) & 0xFFFF;
            }
            // Glyph 0 is the fallback, so it stays out of the map and `Width` reaches it by not
            // finding the character.
            if (glyph) m->cmap_.emplace_back(c, static_cast<uint16_t>(glyph));
        }
    }
    // `Width` looks characters up by binary search.
    std::sort(m->cmap_.begin(), m->cmap_.end());
    return m;
}

const FontMetrics* FontMetrics::Ui(bool bold) {
    static const auto load = [](const char* file) {
        std::string error;
        const std::string path = FindSystemFont("", file);
        return path.empty() ? nullptr : Load(path, error);
    };
    // Both faces load on the first call, whichever is asked for, and a failure is kept too: the
    // files are not tried again. Without the bold face, bold text is measured with the regular
    // one.
    static const std::unique_ptr<FontMetrics> regular = load("DejaVuSans.ttf");
    static const std::unique_ptr<FontMetrics> heavy = load("DejaVuSans-Bold.ttf");
    return bold && heavy ? heavy.get() : regular.get();
}

float FontMetrics::Width(std::string_view run, float size) const {
    float units = 0;
    for (size_t i = 0; i < run.size();) {
        const uint32_t c = next_char(run, i);
        // Paired with glyph 0, the key sorts before any real entry of `c`, so the search lands on
        // that entry if there is one.
        auto it = std::lower_bound(cmap_.begin(), cmap_.end(), std::pair<uint32_t, uint16_t>{c, 0});
        const uint16_t glyph = it != cmap_.end() && it->first == c ? it->second : 0;
        // Glyphs past the last width record share its advance, as the format has it for fonts
        // whose last glyphs are equally wide.
        if (!advances_.empty()) units += advances_[std::min<size_t>(glyph, advances_.size() - 1)];
    }
    // From font units to `size`: 1024 units at 2048 per em and size 20 are 10 wide.
    return units * size / units_per_em_;
}

// --- Layout. ----------------------------------------------------------------------------------

namespace {

// The start of the character after the one at `i`. At the end of the text it gives one past the
// end, so a caller tests its bound before using the result.
size_t next_char_at(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}
// Dropping '\r' as well keeps Windows line ends out of the widths.
size_t trim_end(std::string_view s, size_t begin, size_t end) {
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\r'))
        --end;
    return end;
}

struct Lines {
    std::vector<PlacedLine> lines;  // not placed yet
    bool cut_word = false;          // a word wider than a line was cut
};

// The lines of `text`; with `ellipsize`, a word wider than a line keeps what fits with an
// ellipsis and loses the rest, instead of going on over the next lines.
Lines break_lines(std::string_view text, float width, bool wrap, bool ellipsize,
                  const std::function<float(std::string_view)>& measure) {
    Lines out;
    auto run = [&](size_t a, size_t b) { return measure(text.substr(a, b - a)); };
    const float dots = ellipsize ? measure(kEllipsis) : 0;
    size_t para = 0;
    while (true) {
        size_t para_end = std::min(text.find('\n', para), text.size());
        // A rectangle without width is treated as not wrapping; otherwise each character would get
        // a line of its own.
        if (!wrap || width <= 0) {
            out.lines.push_back({para, trim_end(text, para, para_end), {}, false});
        } else {
            // Word by word: a word goes on the line while the line still fits the width; a word
            // wider than a whole line is cut between characters.
            size_t start = para, pos = para;
            bool has_word = false;
            while (pos < para_end) {
                size_t word = pos;
                while (word < para_end && text[word] == ' ')
                    ++word;
                if (word == para_end) break;
                size_t word_end = word;
                while (word_end < para_end && text[word_end] != ' ')
                    ++word_end;
                if (run(start, word_end) <= width) {
                    pos = word_end;
                    has_word = true;
                    continue;
                }
                if (has_word) {
                    out.lines.push_back({start, trim_end(text, start, pos), {}, false});
                    // The spaces before the word are dropped at the break, and the same word is
                    // tried again on the new line.
                    start = pos = word;
                    has_word = false;
                    continue;
                }
                // Alone on its line and still too wide.
                out.cut_word = true;
                // One character is taken even when it is wider than the line, or the loop would
                // never advance.
                size_t cut = next_char_at(text, word);
                // With characters 3 wide and a width of 10, "abcdef" is cut after "abc" (9), as
                // "abcd" would take 12. Room for the ellipsis is kept free when one follows.
                for (size_t next = next_char_at(text, cut);
                     cut < word_end && run(word, next) + dots <= width;
                     next = next_char_at(text, next))
                    cut = std::min(next, word_end);
                out.lines.push_back({word, cut, {}, ellipsize});
                // The rest of a cut word is either skipped or becomes the start of the next line,
                // where later words may join it.
                start = pos = ellipsize ? word_end : cut;
            }
            // After a cut word that ends its paragraph `start` has moved on, so no blank line is
            // added. Empty text still gives one line, which `capacity` and `FitText` rely on.
            if (has_word || start == para)  // an empty paragraph is an empty line
                out.lines.push_back({start, trim_end(text, start, pos), {}, false});
        }
        if (para_end >= text.size()) break;
        para = para_end + 1;
    }
    return out;
}

// How many lines a truncated block of `line_height` keeps in `rect` (always the first).
size_t capacity(Rect rect, float line_height, size_t lines) {
    // The small addend keeps a height of exactly three lines from counting as two through
    // rounding; 50 high with lines of 20 keeps 2. `lines` must be at least 1 for the clamp.
    return std::clamp(static_cast<size_t>(std::floor(rect.height / line_height + 1e-3f)), size_t{1},
                      lines);
}

void place(std::vector<PlacedLine>& lines, std::string_view text, Rect rect, float line_height,
           TextAnchor alignment, const std::function<float(std::string_view)>& measure) {
    float block = line_height * static_cast<float>(lines.size());
    int a = static_cast<int>(alignment);
    // Value 5 is column 2, row 1: right, middle. A block taller than the rectangle starts above
    // its top when centred, or when set at the bottom.
    int column = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
    float y = row == 0   ? rect.y
              : row == 1 ? rect.y + (rect.height - block) / 2
                         : rect.yMax() - block;
    const float dots = measure(kEllipsis);
    for (PlacedLine& l : lines) {
        float w = measure(text.substr(l.begin, l.end - l.begin)) + (l.ellipsis ? dots : 0);
        float x = column == 0   ? rect.x
                  : column == 1 ? rect.x + (rect.width - w) / 2
                                : rect.xMax() - w;
        l.at = {x, y};
        y += line_height;
    }
}

}  // namespace

std::vector<PlacedLine> LayoutText(std::string_view text, Rect rect, float line_height,
                                   TextAnchor alignment, bool wrap, bool truncate,
                                   const std::function<float(std::string_view)>& measure) {
    std::vector<PlacedLine> lines = break_lines(text, rect.width, wrap, false, measure).lines;
    // Truncating drops the lines that do not fit whole; the first one is always drawn (cut at
    // the rectangle).
    if (truncate) lines.resize(capacity(rect, line_height, lines.size()));
    place(lines, text, rect, line_height, alignment, measure);
    return lines;
}

FittedText FitText(std::string_view text, Rect rect, float size, float min_size, float step,
                   TextAnchor alignment, bool wrap, bool truncate, const MeasureRun& measure) {
    FittedText out;
    // Both bounds make the loop below end: the smallest size is never above the first, and each
    // step shrinks by something.
    min_size = std::min(min_size, size);
    step = std::max(step, 1e-3f);
    // From 20 down to 15 in steps of 2, the sizes tried are 20, 18, 16 and 15; the last is always
    // accepted.
    for (float s = size;; s = std::max(min_size, s - step)) {
        auto at_size = [&](std::string_view run) { return measure(run, s); };
        const bool last = s <= min_size;
        // Ellipses are only made at the smallest size; at a larger one a cut word just sends the
        // loop on to the next size.
        Lines broken = break_lines(text, rect.width, wrap, last, at_size);
        const size_t keep = truncate ? capacity(rect, s, broken.lines.size()) : broken.lines.size();
        out.fits = !broken.cut_word && keep == broken.lines.size();
        if (!out.fits && !last) continue;
        out.size = s;
        out.lines = std::move(broken.lines);
        if (keep < out.lines.size()) {
            out.lines.resize(keep);
            // The last line kept loses words (or letters) until its ellipsis fits beside it.
            PlacedLine& l = out.lines.back();
            l.ellipsis = true;
            const float dots = at_size(kEllipsis);
            // Without wrapping nothing is taken off, and the ellipsis follows the whole line even
            // past the rectangle.
            while (l.end > l.begin && wrap &&
                   at_size(text.substr(l.begin, l.end - l.begin)) + dots > rect.width) {
                // Cuts at the last space inside the line, or by a single byte when only one word
                // is left.
                size_t space = text.rfind(' ', l.end - 1);
                l.end = space != std::string_view::npos && space > l.begin
                            ? trim_end(text, l.begin, space)
                            : l.end - 1;
                // A one-byte cut may land inside a character; this backs up to its first byte so
                // that the whole character goes.
                while (l.end > l.begin && (static_cast<unsigned char>(text[l.end]) & 0xC0) == 0x80)
                    --l.end;
            }
        }
        place(out.lines, text, rect, s, alignment, at_size);
        return out;
    }
}

float SmallestFontSize(const Text& t) {
    const float size = static_cast<float>(t.fontSize);
    // Size 20 gives 15; size 14 gives 11, raised to 12; size 10 also gets 12, which the last line
    // brings back to 10.
    const float smallest = t.minFontSize > 0 ? static_cast<float>(t.minFontSize)
                                             : std::max(12.0f, std::round(0.75f * size));
    return std::min(smallest, size);
}

FittedText FitTextComponent(const Text& t, std::string_view text, Rect rect,
                            const FontMetrics& metrics) {
    // When vertical overflow is allowed no line is left out, so only a cut word makes the text not
    // fit.
    return FitText(text, rect, static_cast<float>(t.fontSize), SmallestFontSize(t), 1, t.alignment,
                   t.horizontalOverflow == HorizontalWrapMode::Wrap,
                   t.verticalOverflow == VerticalWrapMode::Truncate,
                   [&](std::string_view run, float size) { return metrics.Width(run, size); });
}

std::string TextOverflow(const Text& t, std::string_view text) {
    const FontMetrics* metrics = FontMetrics::Ui(t.fontStyle == FontStyle::Bold);
    if (!metrics || text.empty()) return {};
    // The game's shapes: a television's two and a wide phone's (its safe area narrower).
    constexpr int kShapes[][2] = {{1280, 720}, {1920, 1080}, {2340, 1080}};
    for (const auto& shape : kShapes) {
        float scale = 1;
        const std::optional<Rect> r = ScreenRect(t.gameObject(), shape[0], shape[1], &scale);
        // An object under no canvas has no rectangle to overflow, so the shape is passed over.
        if (!r || scale <= 0) continue;
        // Font sizes are in canvas units, so the pixels are converted first: 640 pixels at scale 2
        // are 320 units.
        const Rect units{r->x / scale, r->y / scale, r->width / scale, r->height / scale};
        if (!FitTextComponent(t, text, units, *metrics).fits)
            return std::to_string(shape[0]) + "x" + std::to_string(shape[1]);
    }
    return {};
}

}  // namespace platform
