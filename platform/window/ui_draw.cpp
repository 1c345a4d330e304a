#include "platform/window/ui_draw.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/ui/layout.h"
#include "platform/ui/sprites.h"
#include "platform/ui/ui.h"
#include "platform/window/draw_list.h"
#include "platform/world/minimap.h"
#include "platform/world/screen_fader.h"

namespace platform::window {

namespace fs = std::filesystem;

// --- Fonts. -----------------------------------------------------------------------------------

namespace {
// The system's font folders, searched for DejaVu Sans when the settings name no font.
constexpr const char* kFontFolders[] = {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/TTF",
                                        "/usr/share/fonts/dejavu", "/usr/local/share/fonts"};
// Glyphs are baked at this many pixels: the largest titles at 1080 lines stay sharp.
constexpr float kBakedSize = 64;
}  // namespace

std::string FindSystemFont(const std::string& setting, const char* file) {
    if (!setting.empty()) return setting;
    for (const char* folder : kFontFolders) {
        std::error_code ec;
        std::string path = std::string(folder) + "/" + file;
        if (fs::exists(path, ec)) return path;
    }
    return {};
}

// Why the file at `path` is no TrueType or OpenType font ImGui can read, or empty when it looks
// like one. ImGui stops the program on a file it cannot parse, so it is checked first.
std::string FontProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
    char tag[4] = {};
    if (!in.read(tag, 4)) return "is not a font";
    const std::string_view t(tag, 4);
    if (t == std::string_view("\0\1\0\0", 4) || t == "OTTO" || t == "true" || t == "ttcf")
        return {};
    return "is not a TrueType font";
}

bool LoadUiFonts(ImFontAtlas& atlas, const std::string& regular_path, UiFonts& out) {
    auto load = [&](const std::string& path) -> ImFont* {
        std::error_code ec;
        if (path.empty() || !fs::exists(path, ec) || !FontProblem(path).empty()) return nullptr;
        return atlas.AddFontFromFileTTF(path.c_str(), kBakedSize);
    };
    out.regular = load(regular_path);
    out.bold = load(FindSystemFont("", "DejaVuSans-Bold.ttf"));
    bool found = out.regular != nullptr;
    if (!out.regular) out.regular = atlas.AddFontDefault();
    if (!out.bold) out.bold = out.regular;
    return found;
}

// --- Pictures as textures. --------------------------------------------------------------------

std::optional<Picture> FitPicture(const Picture& p, int max_side) {
    if (p.empty() || max_side <= 0 || (p.width <= max_side && p.height <= max_side))
        return std::nullopt;
    double k = static_cast<double>(max_side) / std::max(p.width, p.height);
    Picture out;
    out.width = std::max(1, static_cast<int>(std::lround(p.width * k)));
    out.height = std::max(1, static_cast<int>(std::lround(p.height * k)));
    out.width = std::min(out.width, max_side);
    out.height = std::min(out.height, max_side);
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    // Each new pixel averages the block of old ones it covers.
    for (int y = 0; y < out.height; ++y) {
        int y0 = static_cast<int>(static_cast<int64_t>(y) * p.height / out.height);
        int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * p.height / out.height));
        for (int x = 0; x < out.width; ++x) {
            int x0 = static_cast<int>(static_cast<int64_t>(x) * p.width / out.width);
            int x1 = std::max(x0 + 1,
                              static_cast<int>(static_cast<int64_t>(x + 1) * p.width / out.width));
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int sy = y0; sy < y1; ++sy)
                for (int sx = x0; sx < x1; ++sx) {
                    const uint8_t* src =
                        &p.rgba[(static_cast<size_t>(sy) * static_cast<size_t>(p.width) +
                                 static_cast<size_t>(sx)) *
                                4];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += src[c];
                }
            uint64_t n = static_cast<uint64_t>(y1 - y0) * static_cast<uint64_t>(x1 - x0);
            uint8_t* dst = &out.rgba[(static_cast<size_t>(y) * static_cast<size_t>(out.width) +
                                      static_cast<size_t>(x)) *
                                     4];
            for (int c = 0; c < 4; ++c)
                dst[c] = static_cast<uint8_t>((sum[c] + n / 2) / n);
        }
    }
    return out;
}

PictureTextures::Backend PictureTextures::Gl() {
    Backend b;
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    b.max_side = most > 0 ? most : 4096;
    b.upload = [](const Picture& p) -> unsigned {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p.width, p.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     p.rgba.data());
        return tex;
    };
    b.release = [](unsigned tex) {
        GLuint t = tex;
        glDeleteTextures(1, &t);
    };
    return b;
}

PictureTextures::PictureTextures(Backend backend) : backend_(std::move(backend)) {}

PictureTextures::~PictureTextures() {
    for (auto& [p, e] : entries_)
        if (e.texture) backend_.release(e.texture);
}

uintptr_t PictureTextures::Texture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->empty() ||
        picture->rgba.size() !=
            static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4)
        return 0;
    auto it = entries_.find(picture.get());
    if (it != entries_.end() && it->second.picture.lock() == picture) return it->second.texture;
    // A new picture at the address of one that is gone is a new picture.
    if (it != entries_.end()) {
        if (it->second.texture) backend_.release(it->second.texture);
        entries_.erase(it);
    }
    const Picture* source = picture.get();
    std::optional<Picture> fitted = FitPicture(*picture, backend_.max_side);
    if (fitted) {
        std::fprintf(stderr,
                     "window: a %dx%d picture is larger than the largest texture (%d); drawn "
                     "scaled down to %dx%d\n",
                     picture->width, picture->height, backend_.max_side, fitted->width,
                     fitted->height);
        source = &*fitted;
    }
    // A failed upload is remembered too (drawn as a plain rectangle, not tried every frame).
    unsigned tex = backend_.upload(*source);
    entries_[picture.get()] = Entry{picture, tex};
    return tex;
}

void PictureTextures::Collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.picture.expired()) {
            if (it->second.texture) backend_.release(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// --- Text layout. -----------------------------------------------------------------------------

namespace {
size_t next_char_at(std::string_view s, size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        ++i;
    return i;
}
size_t trim_end(std::string_view s, size_t begin, size_t end) {
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\r'))
        --end;
    return end;
}
}  // namespace

std::vector<PlacedLine> LayoutText(std::string_view text, Rect rect, float line_height,
                                   TextAnchor alignment, bool wrap, bool truncate,
                                   const std::function<float(std::string_view)>& measure) {
    struct Line {
        size_t begin, end;
    };
    std::vector<Line> lines;
    auto run = [&](size_t a, size_t b) { return measure(text.substr(a, b - a)); };
    size_t para = 0;
    while (true) {
        size_t para_end = std::min(text.find('\n', para), text.size());
        if (!wrap || rect.width <= 0) {
            lines.push_back({para, trim_end(text, para, para_end)});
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
                if (run(start, word_end) <= rect.width) {
                    pos = word_end;
                    has_word = true;
                    continue;
                }
                if (has_word) {
                    lines.push_back({start, trim_end(text, start, pos)});
                    start = pos = word;
                    has_word = false;
                    continue;
                }
                // Alone on its line and still too wide.
                size_t cut = next_char_at(text, word);
                for (size_t next = next_char_at(text, cut);
                     cut < word_end && run(word, next) <= rect.width;
                     next = next_char_at(text, next))
                    cut = std::min(next, word_end);
                lines.push_back({word, cut});
                start = pos = cut;
            }
            if (has_word || start == para)  // an empty paragraph is an empty line
                lines.push_back({start, trim_end(text, start, pos)});
        }
        if (para_end >= text.size()) break;
        para = para_end + 1;
    }

    size_t shown = lines.size();
    // Truncating drops the lines that do not fit whole; the first one is always drawn (cut at
    // the rectangle).
    if (truncate)
        shown = std::clamp(static_cast<size_t>(std::floor(rect.height / line_height + 1e-3f)),
                           size_t{1}, lines.size());
    float block = line_height * static_cast<float>(shown);
    int a = static_cast<int>(alignment);
    int column = a % 3, row = a / 3;  // 0 left / upper, 1 centre / middle, 2 right / lower
    float y = row == 0   ? rect.y
              : row == 1 ? rect.y + (rect.height - block) / 2
                         : rect.yMax() - block;
    std::vector<PlacedLine> out;
    out.reserve(shown);
    for (size_t i = 0; i < shown; ++i) {
        const Line& l = lines[i];
        float w = run(l.begin, l.end);
        float x = column == 0   ? rect.x
                  : column == 1 ? rect.x + (rect.width - w) / 2
                                : rect.xMax() - w;
        out.push_back({l.begin, l.end, {x, y}});
        y += line_height;
    }
    return out;
}

std::vector<Rect> RadialFillRows(Rect box, float amount) {
    std::vector<Rect> out;
    float theta = std::clamp(amount, 0.0f, 1.0f) * 2 * std::numbers::pi_v<float>;
    if (!(theta > 0) || box.width <= 0 || box.height <= 0) return out;
    constexpr float kHalf = std::numbers::pi_v<float>;
    Vector2 c = box.center();
    float step = std::max(1.0f, box.height / 64);
    float t = std::tan(theta);
    auto add = [&](float x0, float x1, float y0, float y1) {
        if (x1 > x0) out.push_back({x0, y0, x1 - x0, y1 - y0});
    };
    for (float y0 = box.y; y0 < box.yMax(); y0 += step) {
        float y1 = std::min(box.yMax(), y0 + step);
        float dy = (y0 + y1) / 2 - c.y;
        float bx = c.x - dy * t;  // where the fill's edge crosses this row
        // Right half, angles 0..pi: rising with x above the middle, falling below it.
        if (theta >= kHalf)
            add(c.x, box.xMax(), y0, y1);
        else if (dy < 0)
            add(c.x, theta >= kHalf / 2 ? box.xMax() : std::min(bx, box.xMax()), y0, y1);
        else if (theta > kHalf / 2)
            add(std::max(bx, c.x), box.xMax(), y0, y1);
        // Left half, angles pi..2 pi: rising as x falls below the middle, with x above it.
        if (theta <= kHalf) continue;
        if (theta >= 2 * kHalf)
            add(box.x, c.x, y0, y1);
        else if (dy >= 0)
            add(theta >= 1.5f * kHalf ? box.x : std::max(bx, box.x), c.x, y0, y1);
        else if (theta > 1.5f * kHalf)
            add(box.x, std::min(bx, c.x), y0, y1);
    }
    return out;
}

// --- Shapes. ----------------------------------------------------------------------------------

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

ImU32 to_u32(Color c, float alpha = 1) {
    auto ch = [](float v) {
        return static_cast<ImU32>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return IM_COL32(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha));
}
Color hex(int rgb, float a = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}
Color operator*(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
Color with_alpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}

// A sprite's box: the rectangle, its colour (tint and opacity applied) and the pixels per canvas
// unit, for sizes that scale with the canvas.
struct Box {
    ImVec2 lo, hi;
    Color color;
    float unit;
    float w() const { return hi.x - lo.x; }
    float h() const { return hi.y - lo.y; }
    ImVec2 c() const { return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}; }
    float side() const { return std::min(w(), h()); }
    // A point of the square that fits the box, from (-0.5, -0.5) to (0.5, 0.5) of its side.
    ImVec2 sq(float x, float y) const { return {c().x + x * side(), c().y + y * side()}; }
    ImU32 col(float alpha = 1) const { return to_u32(color, alpha); }
};

float corner(const Box& b, float units) {
    return std::min(units * b.unit, std::min(b.w(), b.h()) / 2);
}

void shadow(ImDrawList* dl, const Box& b, float radius) {
    // Three widening layers read as a soft shadow below the panel. They are drawn only round the
    // panel (four bands and the corners' squares), not under it: under its middle they would
    // darken what shows through by a few hundredths, and filling them there costs a software
    // renderer as much as three more panels.
    const float r = std::max(radius, 1.0f);
    const ImVec2 lo = b.lo, hi = b.hi;
    const float far_lo = -1e6f, far_hi = 1e6f;
    const ImVec4 pieces[] = {
        {far_lo, far_lo, far_hi, lo.y},    // above
        {far_lo, hi.y, far_hi, far_hi},    // below
        {far_lo, lo.y, lo.x, hi.y},        // left
        {hi.x, lo.y, far_hi, hi.y},        // right
        {lo.x, lo.y, lo.x + r, lo.y + r},  // the corners' squares
        {hi.x - r, lo.y, hi.x, lo.y + r}, {lo.x, hi.y - r, lo.x + r, hi.y},
        {hi.x - r, hi.y - r, hi.x, hi.y},
    };
    for (const ImVec4& clip : pieces) {
        dl->PushClipRect({clip.x, clip.y}, {clip.z, clip.w}, true);
        for (int i = 0; i < 3; ++i) {
            float grow = (1 + 2.5f * static_cast<float>(i)) * b.unit;
            float drop = 4 * b.unit;
            dl->AddRectFilled({b.lo.x - grow, b.lo.y - grow + drop},
                              {b.hi.x + grow, b.hi.y + grow + drop},
                              IM_COL32(0, 0, 0, static_cast<int>(28 * b.color.a)), radius + grow);
        }
        dl->PopClipRect();
    }
}

void panel(ImDrawList* dl, const Box& b) {
    float r = corner(b, 18);
    shadow(dl, b, r);
    dl->AddRectFilled(b.lo, b.hi, b.col(), r);
}

void button(ImDrawList* dl, const Box& b) {
    float r = corner(b, 14);
    dl->AddRectFilled({b.lo.x, b.lo.y + 3 * b.unit}, {b.hi.x, b.hi.y + 3 * b.unit},
                      IM_COL32(0, 0, 0, static_cast<int>(45 * b.color.a)), r);
    dl->AddRectFilled(b.lo, b.hi, b.col(), r);
}

void outline(ImDrawList* dl, const Box& b, float radius_units, float thick_units) {
    float t = std::max(1.0f, thick_units * b.unit);
    float r = corner(b, radius_units);
    dl->AddRect({b.lo.x + t / 2, b.lo.y + t / 2}, {b.hi.x - t / 2, b.hi.y - t / 2}, b.col(), r, 0,
                t);
}

// A sky with the town's skyline along its foot; `seed` picks the skyline.
void town_background(ImDrawList* dl, const Box& b, int seed) {
    Color top = b.color * hex(0x9CCBEB), low = b.color * hex(0xDCEEF8);
    dl->AddRectFilledMultiColor(b.lo, b.hi, to_u32(top), to_u32(top), to_u32(low), to_u32(low));
    static constexpr int kBuildings[] = {0xE8C9A0, 0xD98E73, 0xC7D3DD,
                                         0xF0E6D2, 0xA9B7C6, 0xE3B35B};
    float ground = b.lo.y + b.h() * 0.82f;
    float x = b.lo.x;
    uint32_t r = 2166136261u ^ static_cast<uint32_t>(seed);
    auto next = [&] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>((r >> 8) & 0xFFFF) / 65535.0f;
    };
    while (x < b.hi.x) {
        float bw = b.h() * (0.07f + 0.08f * next());
        float bh = b.h() * (0.08f + 0.22f * next());
        Color wall = b.color * hex(kBuildings[static_cast<int>(next() * 5.99f)]);
        dl->AddRectFilled({x, ground - bh}, {x + bw, ground}, to_u32(wall));
        // Rows of windows.
        Color glass = b.color * hex(0x5E7A94);
        float step = b.h() * 0.035f;
        for (float wy = ground - bh + step * 0.6f; wy + step * 0.5f < ground - step * 0.3f;
             wy += step)
            for (float wx = x + step * 0.4f; wx + step * 0.45f < x + bw - step * 0.2f;
                 wx += step * 0.8f)
                dl->AddRectFilled({wx, wy}, {wx + step * 0.4f, wy + step * 0.5f}, to_u32(glass));
        x += bw + b.h() * 0.01f;
    }
    Color pavement = b.color * hex(0xD8D2C4), road = b.color * hex(0x4A4E55);
    dl->AddRectFilled({b.lo.x, ground}, {b.hi.x, ground + b.h() * 0.03f}, to_u32(pavement));
    dl->AddRectFilled({b.lo.x, ground + b.h() * 0.03f}, b.hi, to_u32(road));
    float mid = ground + b.h() * 0.03f + (b.hi.y - ground - b.h() * 0.03f) / 2;
    for (float lx = b.lo.x + b.h() * 0.02f; lx < b.hi.x; lx += b.h() * 0.12f)
        dl->AddRectFilled({lx, mid - b.h() * 0.004f}, {lx + b.h() * 0.06f, mid + b.h() * 0.004f},
                          to_u32(b.color * hex(0xF2F2F2)));
}

void gradient(ImDrawList* dl, const Box& b, int top, int bottom) {
    ImU32 t = to_u32(b.color * hex(top)), l = to_u32(b.color * hex(bottom));
    dl->AddRectFilledMultiColor(b.lo, b.hi, t, t, l, l);
}

void lock(ImDrawList* dl, const Box& b) {
    float s = b.side();
    ImVec2 blo = b.sq(-0.3f, -0.05f), bhi = b.sq(0.3f, 0.4f);
    // The shackle: an arch above the body.
    float r = 0.18f * s, thick = 0.09f * s;
    ImVec2 top{b.c().x, blo.y};
    dl->PathArcTo(top, r, kPi, 2 * kPi, 20);
    dl->PathStroke(b.col(), 0, thick);
    dl->AddRectFilled({top.x - r - thick / 2, blo.y - 0.01f * s},
                      {top.x - r + thick / 2, blo.y + 0.02f * s}, b.col());
    dl->AddRectFilled({top.x + r - thick / 2, blo.y - 0.01f * s},
                      {top.x + r + thick / 2, blo.y + 0.02f * s}, b.col());
    dl->AddRectFilled(blo, bhi, b.col(), 0.06f * s);
    // The keyhole, a little darker than the body.
    ImU32 hole = to_u32(Color{0, 0, 0, 0.35f * b.color.a});
    dl->AddCircleFilled(b.sq(0, 0.13f), 0.055f * s, hole, 16);
    dl->AddRectFilled(b.sq(-0.022f, 0.14f), b.sq(0.022f, 0.28f), hole);
}

void star(ImDrawList* dl, ImVec2 c, float r_out, float r_in, int points, ImU32 col) {
    // As triangles from the middle (a star is not convex), without the anti-aliased fringes that
    // would show as seams between them.
    ImDrawListFlags flags = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    for (int i = 0; i < points * 2; ++i) {
        float a0 = -kPi / 2 + static_cast<float>(i) * kPi / static_cast<float>(points);
        float a1 = a0 + kPi / static_cast<float>(points);
        float ra = i % 2 == 0 ? r_out : r_in, rb = i % 2 == 0 ? r_in : r_out;
        dl->AddTriangleFilled(c, {c.x + ra * std::cos(a0), c.y + ra * std::sin(a0)},
                              {c.x + rb * std::cos(a1), c.y + rb * std::sin(a1)}, col);
    }
    dl->Flags = flags;
}

void logo(ImDrawList* dl, const Box& b) {
    float s = b.side();
    dl->AddCircleFilled(b.c(), 0.48f * s, to_u32(b.color * hex(0xF4F6F8)), 48);
    dl->AddCircleFilled(b.c(), 0.43f * s, to_u32(b.color * hex(0x1F4E9C)), 48);
    star(dl, b.c(), 0.34f * s, 0.15f * s, 6, to_u32(b.color * hex(0xFFD23F)));
    dl->AddCircleFilled(b.c(), 0.08f * s, to_u32(b.color * hex(0x1F4E9C)), 24);
}

void steering_wheel(ImDrawList* dl, const Box& b) {
    float s = b.side();
    ImVec2 c = b.c();
    dl->AddCircleFilled(c, 0.48f * s, b.col(0.18f), 48);
    dl->AddCircle(c, 0.41f * s, b.col(), 48, 0.1f * s);
    for (float a : {0.0f, kPi, kPi / 2})
        dl->AddLine(c, {c.x + 0.41f * s * std::cos(a), c.y + 0.41f * s * std::sin(a)}, b.col(),
                    0.08f * s);
    dl->AddCircleFilled(c, 0.11f * s, b.col(), 24);
}

void pedal(ImDrawList* dl, const Box& b, int grooves) {
    float r = corner(b, 12);
    dl->AddRectFilled(b.lo, b.hi, b.col(0.85f), r);
    ImU32 dark = to_u32(Color{0, 0, 0, 0.3f * b.color.a});
    for (int i = 1; i <= grooves; ++i) {
        float y = b.lo.y + b.h() * static_cast<float>(i) / static_cast<float>(grooves + 1);
        dl->AddLine({b.lo.x + b.w() * 0.18f, y}, {b.hi.x - b.w() * 0.18f, y}, dark,
                    std::max(1.0f, 3 * b.unit));
    }
}

void round_button(ImDrawList* dl, const Box& b, bool arrow) {
    float s = b.side();
    dl->AddCircleFilled(b.c(), 0.48f * s, b.col(0.35f), 40);
    dl->AddCircle(b.c(), 0.46f * s, b.col(), 40, 0.05f * s);
    if (arrow)
        dl->AddTriangleFilled(b.sq(0, -0.22f), b.sq(0.2f, 0.14f), b.sq(-0.2f, 0.14f), b.col());
    else
        dl->AddRectFilled(b.sq(-0.22f, -0.06f), b.sq(0.22f, 0.06f), b.col(), 0.03f * s);
}

// A round button in its colour with a white sight on it.
void fire_button(ImDrawList* dl, const Box& b) {
    float s = b.side();
    ImVec2 c = b.c();
    dl->AddCircleFilled(c, 0.48f * s, b.col(), 40);
    ImU32 white = to_u32(Color{1, 1, 1, b.color.a});
    float t = 0.06f * s;
    dl->AddCircle(c, 0.22f * s, white, 32, t);
    dl->AddLine(b.sq(0, -0.36f), b.sq(0, -0.1f), white, t);
    dl->AddLine(b.sq(0, 0.1f), b.sq(0, 0.36f), white, t);
    dl->AddLine(b.sq(-0.36f, 0), b.sq(-0.1f, 0), white, t);
    dl->AddLine(b.sq(0.1f, 0), b.sq(0.36f, 0), white, t);
}

void handlebar(ImDrawList* dl, const Box& b) {
    float t = b.h() * 0.16f;
    ImVec2 c = b.c();
    dl->AddLine({b.lo.x + b.w() * 0.12f, c.y - b.h() * 0.08f},
                {b.hi.x - b.w() * 0.12f, c.y - b.h() * 0.08f}, b.col(), t);
    for (float gx : {b.lo.x + b.w() * 0.06f, b.hi.x - b.w() * 0.06f})
        dl->AddRectFilled({gx - b.w() * 0.06f, c.y - b.h() * 0.2f},
                          {gx + b.w() * 0.06f, c.y + b.h() * 0.04f}, b.col(), t / 2);
    dl->AddRectFilled({c.x - t / 2, c.y - b.h() * 0.08f}, {c.x + t / 2, b.hi.y - b.h() * 0.1f},
                      b.col(), t / 3);
}

void joystick(ImDrawList* dl, const Box& b) {
    float s = b.side();
    dl->AddCircleFilled(b.c(), 0.48f * s, b.col(0.25f), 48);
    dl->AddCircle(b.c(), 0.47f * s, b.col(0.8f), 48, std::max(1.5f, 3 * b.unit));
    dl->AddCircleFilled(b.c(), 0.2f * s, b.col(0.9f), 32);
}

void look_pad(ImDrawList* dl, const Box& b) {
    float r = corner(b, 20);
    dl->AddRectFilled(b.lo, b.hi, b.col(0.18f), r);
    float t = std::max(1.5f, 3 * b.unit);
    dl->AddRect(b.lo, b.hi, b.col(0.7f), r, 0, t);
    ImVec2 c = b.c();
    float d = b.side() * 0.32f, a = b.side() * 0.07f;
    dl->AddTriangleFilled({c.x, c.y - d - a}, {c.x + a, c.y - d + a}, {c.x - a, c.y - d + a},
                          b.col(0.8f));
    dl->AddTriangleFilled({c.x, c.y + d + a}, {c.x - a, c.y + d - a}, {c.x + a, c.y + d - a},
                          b.col(0.8f));
    dl->AddTriangleFilled({c.x - d - a, c.y}, {c.x - d + a, c.y - a}, {c.x - d + a, c.y + a},
                          b.col(0.8f));
    dl->AddTriangleFilled({c.x + d + a, c.y}, {c.x + d - a, c.y + a}, {c.x + d - a, c.y - a},
                          b.col(0.8f));
}

void arrow(ImDrawList* dl, ImVec2 c, float size, Vector2 dir, ImU32 col) {
    // `dir` points the tip on the screen (y down).
    auto at = [&](float f, float s) {
        // f along the direction, s to its right.
        return ImVec2{c.x + (dir.x * f - dir.y * s) * size, c.y + (dir.y * f + dir.x * s) * size};
    };
    ImVec2 tip = at(0.55f, 0), right = at(-0.45f, 0.4f), notch = at(-0.2f, 0),
           left = at(-0.45f, -0.4f);
    dl->AddTriangleFilled(tip, right, notch, col);
    dl->AddTriangleFilled(tip, notch, left, col);
}

void objective(ImDrawList* dl, const Box& b) {
    float s = b.side();
    dl->AddCircle(b.c(), 0.42f * s, b.col(), 32, 0.12f * s);
    dl->AddCircleFilled(b.c(), 0.2f * s, b.col(), 24);
}

void goal(ImDrawList* dl, const Box& b) {
    dl->AddRectFilled(b.sq(-0.3f, -0.45f), b.sq(-0.2f, 0.45f), b.col());
    dl->AddTriangleFilled(b.sq(-0.2f, -0.45f), b.sq(0.4f, -0.22f), b.sq(-0.2f, 0.0f), b.col());
}

void depot(ImDrawList* dl, const Box& b) {
    dl->AddTriangleFilled(b.sq(0, -0.45f), b.sq(0.45f, -0.05f), b.sq(-0.45f, -0.05f), b.col());
    dl->AddRectFilled(b.sq(-0.33f, -0.06f), b.sq(0.33f, 0.42f), b.col());
    dl->AddRectFilled(b.sq(-0.1f, 0.12f), b.sq(0.1f, 0.42f),
                      to_u32(Color{0, 0, 0, 0.35f * b.color.a}));
}

// A sprite by name, in the box's colour. Unknown names, and none, are plain rectangles.
void sprite(ImDrawList* dl, std::string_view name, const Box& b) {
    if (name == "panel" || name == "consent_panel" || name == "briefing_panel" ||
        name == "prompt_panel" || name == "please_wait")
        panel(dl, b);
    else if (name == "button")
        button(dl, b);
    else if (name == "button_outline")
        outline(dl, b, 14, 4);
    else if (name == "lock" || name.starts_with("lock_level"))
        lock(dl, b);
    else if (name == "menu_background")
        town_background(dl, b, 1);
    else if (name == "level_select_background")
        town_background(dl, b, 7);
    else if (name == "splash_background")
        gradient(dl, b, 0x1F4E9C, 0x23395B);
    else if (name == "loading_background")
        gradient(dl, b, 0x23395B, 0x1B2A44);
    else if (name == "studio_logo")
        logo(dl, b);
    else if (name == "progress_frame") {
        float r = corner(b, 12);
        dl->AddRectFilled(b.lo, b.hi, b.col(0.3f), r);
        outline(dl, b, 12, 3);
    } else if (name == "progress_fill")
        dl->AddRectFilled(b.lo, b.hi, b.col(), corner(b, 10));
    else if (name == "steering_wheel")
        steering_wheel(dl, b);
    else if (name == "pedal_gas")
        pedal(dl, b, 5);
    else if (name == "pedal_brake")
        pedal(dl, b, 3);
    else if (name == "bike_throttle")
        round_button(dl, b, true);
    else if (name == "bike_brake")
        round_button(dl, b, false);
    else if (name == "handlebar")
        handlebar(dl, b);
    else if (name == "fire_button")
        fire_button(dl, b);
    else if (name == "joystick")
        joystick(dl, b);
    else if (name == "look_pad")
        look_pad(dl, b);
    else if (name == "minimap_frame")
        outline(dl, b, 6, 6);  // nearly square: the map is cut at the rectangle
    else if (name == "player_arrow")
        arrow(dl, b.c(), b.side(), {0, -1}, b.col());
    else if (name == "objective")
        objective(dl, b);
    else if (name == "goal")
        goal(dl, b);
    else if (name == "depot")
        depot(dl, b);
    else
        dl->AddRectFilled(b.lo, b.hi, b.col());  // "fader", "loading_overlay", unknown names
}

void image(ImDrawList* dl, const Image& img, const Box& b) {
    float amount = std::clamp(img.fillAmount, 0.0f, 1.0f);
    switch (img.fillMethod) {
        case FillMethod::None:
            sprite(dl, img.sprite, b);
            return;
        case FillMethod::Horizontal:
            if (amount <= 0) return;
            dl->PushClipRect(b.lo, {b.lo.x + b.w() * amount, b.hi.y}, true);
            break;
        case FillMethod::Vertical:
            if (amount <= 0) return;
            dl->PushClipRect({b.lo.x, b.hi.y - b.h() * amount}, b.hi, true);
            break;
        case FillMethod::Radial360:
            if (amount <= 0) return;
            if (amount >= 1) {
                sprite(dl, img.sprite, b);
                return;
            }
            for (const Rect& row : RadialFillRows({b.lo.x, b.lo.y, b.w(), b.h()}, amount)) {
                dl->PushClipRect({row.x, row.y}, {row.xMax(), row.yMax()}, true);
                sprite(dl, img.sprite, b);
                dl->PopClipRect();
            }
            return;
    }
    sprite(dl, img.sprite, b);
    dl->PopClipRect();
}

// --- Text. ------------------------------------------------------------------------------------

void text(ImDrawList* dl, const Text& t, ImVec2 lo, ImVec2 hi, float px_per_unit, float alpha,
          const UiFonts& fonts) {
    if (t.text.empty() || t.fontSize <= 0) return;
    ImFont* font = t.fontStyle == FontStyle::Bold ? fonts.bold : fonts.regular;
    if (!font) return;
    float size = static_cast<float>(t.fontSize) * px_per_unit;
    bool wrap = t.horizontalOverflow == HorizontalWrapMode::Wrap;
    bool truncate = t.verticalOverflow == VerticalWrapMode::Truncate;
    auto measure = [&](std::string_view run) {
        return font->CalcTextSizeA(size, FLT_MAX, 0, run.data(), run.data() + run.size()).x;
    };
    Rect r{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    std::vector<PlacedLine> lines =
        LayoutText(t.text, r, size, t.alignment, wrap, truncate, measure);
    ImVec2 clip_lo{wrap ? lo.x : -FLT_MAX / 4, truncate ? lo.y : -FLT_MAX / 4};
    ImVec2 clip_hi{wrap ? hi.x : FLT_MAX / 4, truncate ? hi.y : FLT_MAX / 4};
    dl->PushClipRect(clip_lo, clip_hi, true);
    ImU32 col = to_u32(t.color, alpha);
    const char* base = t.text.data();
    for (const PlacedLine& l : lines)
        dl->AddText(font, size, {std::floor(l.at.x), std::floor(l.at.y)}, col, base + l.begin,
                    base + l.end);
    dl->PopClipRect();
}

// Whether `c` is exactly of `type`. The components are linked into the one program, so each type
// has one type_info object: comparing addresses spares the name comparison that a mismatch of
// type_info's == makes, for every component of every object the UI and the map look at.
bool same_type(const Component& c, const std::type_info& type) {
    return &typeid(c) == &type;
}

template <class T>
const T* exact(const GameObject& obj) {
    for (const auto& c : obj.components())
        if (same_type(*c, typeid(T))) return static_cast<const T*>(c.get());
    return nullptr;
}

// --- The minimap. -----------------------------------------------------------------------------

struct MapPiece {
    float top, area;
    ImVec2 corners[4];
    ImU32 color;
};

// A renderer seen from above: the top face of its box, in world space.
struct Footprint {
    Vector3 corners[4];
    const Renderer* renderer;
};

// Walks the tree once with each object's world matrix (cheaper than asking every renderer for
// its bounds, which walks up its parents again).
void collect_footprints(const GameObject& o, const Mat4& parent, const GameObject* target,
                        std::vector<Footprint>& out) {
    if (!o.activeSelf() || o.destroyed() || &o == target) return;
    const Transform& t = o.transform();
    Mat4 world = parent * Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    for (const auto& c : o.components()) {
        // The two kinds of renderer are final: their exact types are enough.
        if (!same_type(*c, typeid(MeshRenderer)) && !same_type(*c, typeid(SkinnedMeshRenderer)))
            continue;
        const auto* r = static_cast<const Renderer*>(c.get());
        if (!r->enabled()) continue;
        Vector3 h = r->size * 0.5f, m = r->center;
        Footprint f{{world.TransformPoint({m.x - h.x, m.y + h.y, m.z - h.z}),
                     world.TransformPoint({m.x + h.x, m.y + h.y, m.z - h.z}),
                     world.TransformPoint({m.x + h.x, m.y + h.y, m.z + h.z}),
                     world.TransformPoint({m.x - h.x, m.y + h.y, m.z + h.z})},
                    r};
        out.push_back(f);
    }
    for (const Transform* child : t.children())
        collect_footprints(child->gameObject(), world, target, out);
}

void minimap(ImDrawList* dl, const Engine& engine, const Minimap& map, const Box& b) {
    GameObject* target = map.Target();
    ImVec2 c = b.c();
    float radius = b.side() / 2;
    dl->PushClipRect(b.lo, b.hi, true);
    dl->AddRectFilled(b.lo, b.hi, to_u32(hex(0x7DBE5A, b.color.a)));
    if (!target || !(map.range > 0)) {
        dl->PopClipRect();
        return;
    }
    // The map's own projection, taken from three points so that it is the component's.
    Vector3 origin = target->transform().position();
    Vector2 ex = map.MapPosition(origin + Vector3{1, 0, 0});
    Vector2 ez = map.MapPosition(origin + Vector3{0, 0, 1});
    auto on_screen = [&](float x, float z) {
        float dx = x - origin.x, dz = z - origin.z;
        Vector2 p = ex * dx + ez * dz;
        return ImVec2{c.x + p.x * radius, c.y - p.y * radius};
    };
    // Everything whose footprint comes within the map's corners.
    float reach = map.range * std::max(b.w(), b.h()) / (2 * radius) * 1.4143f;
    std::vector<Footprint> footprints;
    for (const GameObject* root : engine.roots())
        collect_footprints(*root, Mat4{}, target, footprints);
    std::vector<MapPiece> pieces;
    pieces.reserve(footprints.size());
    for (const Footprint& f : footprints) {
        float x0 = f.corners[0].x, x1 = x0, z0 = f.corners[0].z, z1 = z0, top = f.corners[0].y;
        for (const Vector3& p : f.corners) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z);
            z1 = std::max(z1, p.z);
            top = std::max(top, p.y);
        }
        if (x0 > origin.x + reach || x1 < origin.x - reach || z0 > origin.z + reach ||
            z1 < origin.z - reach)
            continue;
        const Material* m = f.renderer->currentMaterial();
        MapPiece piece;
        piece.top = top;
        piece.area = (x1 - x0) * (z1 - z0);
        for (int i = 0; i < 4; ++i)
            piece.corners[i] = on_screen(f.corners[i].x, f.corners[i].z);
        piece.color = to_u32(m ? m->color : Color::white(), b.color.a);
        pieces.push_back(piece);
    }
    // Low before high, and at one height the large under the small: roads over the ground,
    // buildings over both.
    std::sort(pieces.begin(), pieces.end(), [](const MapPiece& x, const MapPiece& y) {
        return x.top != y.top ? x.top < y.top : x.area > y.area;
    });
    // Without anti-aliased fringes: pieces meet edge to edge, and thousands of them stay cheap.
    ImDrawListFlags flags = dl->Flags;
    dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;
    for (const MapPiece& p : pieces)
        dl->AddQuadFilled(p.corners[0], p.corners[1], p.corners[2], p.corners[3], p.color);
    dl->Flags = flags;

    float icon = 22 * b.unit;
    for (const MinimapMarker* m : map.markers()) {
        Vector3 w = m->transform().position();
        ImVec2 at = on_screen(w.x, w.z);
        Box ib{{at.x - icon / 2, at.y - icon / 2},
               {at.x + icon / 2, at.y + icon / 2},
               with_alpha(m->color, b.color.a),
               b.unit};
        if (IsKnownSprite(m->icon))
            sprite(dl, m->icon, ib);
        else
            dl->AddCircleFilled(at, icon / 3, ib.col(), 16);
    }
    // The target's arrow, along its heading on the map.
    Vector3 f = target->transform().forward();
    ImVec2 ahead = on_screen(origin.x + f.x, origin.z + f.z);
    Vector2 dir{ahead.x - c.x, ahead.y - c.y};
    float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    dir = len > 1e-6f ? dir / len : Vector2{0, -1};
    arrow(dl, c, 30 * b.unit, dir, to_u32(Color{0, 0, 0, 0.35f * b.color.a}));
    arrow(dl, c, 26 * b.unit, dir, to_u32(hex(0x1E63D6, b.color.a)));
    dl->PopClipRect();
}

}  // namespace

// --- The canvases. ----------------------------------------------------------------------------

void DrawUi(const UiLayout& layout, const UiDrawContext& ctx, const UiFonts& fonts) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    std::vector<const Button*> pressed;
    if (ctx.pointers)
        for (const Input::Pointer& p : *ctx.pointers)
            if (p.held)
                if (const Button* b = HitTest(layout, p.position);
                    b && b == HitTest(layout, p.press_position))
                    pressed.push_back(b);
    float unit_w = (ctx.to_window.x + ctx.to_window.y) / 2;
    // Whether every group above lets the UI be used (buttons under one that does not look
    // disabled); parents come before their children in the draw order.
    std::vector<char> usable(layout.nodes.size(), 1);
    for (size_t i = 0; i < layout.nodes.size(); ++i) {
        const UiNode& n = layout.nodes[i];
        bool up = n.parent < 0 || usable[static_cast<size_t>(n.parent)];
        const CanvasGroup* g = exact<CanvasGroup>(*n.object);
        usable[i] = up && (!g || g->interactable);
        if (!n.shown || n.alpha <= 0) continue;

        ImVec2 lo{n.rect.x * ctx.to_window.x, n.rect.y * ctx.to_window.y};
        ImVec2 hi{n.rect.xMax() * ctx.to_window.x, n.rect.yMax() * ctx.to_window.y};
        float unit = n.scale * unit_w;
        const GameObject& o = *n.object;
        const Image* img = exact<Image>(o);
        const Button* btn = exact<Button>(o);
        if (const Minimap* map = exact<Minimap>(o); map && map->enabled() && ctx.engine)
            minimap(dl, *ctx.engine, *map, {lo, hi, with_alpha(Color::white(), n.alpha), unit});
        if (img && img->enabled()) {
            Color tint = Color::white();
            if (btn && btn->enabled()) {
                if (!btn->interactable || !usable[i])
                    tint = btn->disabledColor;
                else if (std::find(pressed.begin(), pressed.end(), btn) != pressed.end())
                    tint = btn->pressedColor;
                else
                    tint = btn->normalColor;
            }
            // A screen fader's image shows the fader: its colour at the fader's opacity.
            Color base = img->color;
            if (const ScreenFader* f = exact<ScreenFader>(o); f && f->enabled())
                base = f->current_color();
            image(dl, *img, {lo, hi, with_alpha(base * tint, n.alpha), unit});
        }
        if (const RawImage* raw = exact<RawImage>(o); raw && raw->enabled()) {
            uintptr_t tex = ctx.textures && raw->texture ? ctx.textures->Texture(raw->texture) : 0;
            if (tex)
                dl->AddImage(reinterpret_cast<ImTextureID>(tex), lo, hi, {0, 0}, {1, 1},
                             to_u32(Color::white(), n.alpha));
            else
                dl->AddRectFilled(lo, hi, to_u32(hex(0xBFC3C8), n.alpha));
        }
        if (const Text* t = exact<Text>(o); t && t->enabled())
            text(dl, *t, lo, hi, unit, n.alpha, fonts);
        if (btn && btn == ctx.focused) {
            float pad = 4 * unit;
            dl->AddRect({lo.x - pad, lo.y - pad}, {hi.x + pad, hi.y + pad},
                        to_u32(hex(0xFFD23F), n.alpha), 16 * unit, 0, std::max(2.0f, 4 * unit));
        }
    }
}

bool DrawsFader(const UiLayout& layout) {
    const ScreenFader* f = ScreenFader::instance();
    if (!f) return false;
    const UiNode* n = layout.find(f->gameObject());
    return n && exact<Image>(f->gameObject());
}

// --- Without a window. ------------------------------------------------------------------------

OffscreenUi::OffscreenUi() {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    LoadUiFonts(*io.Fonts, FindSystemFont("", "DejaVuSans.ttf"), fonts_);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::SetCurrentContext(previous);
}

OffscreenUi::~OffscreenUi() {
    ImGui::DestroyContext(context_);
}

int OffscreenUi::Frame(Engine& engine, int width, int height, UiLayout& layout) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    LayoutUi(engine, width, height, layout);
    UiDrawContext ctx;
    ctx.engine = &engine;
    DrawUi(layout, ctx, fonts_);
    ImGui::Render();
    int vertices = ImGui::GetDrawData()->TotalVtxCount;
    ImGui::SetCurrentContext(previous);
    return vertices;
}

}  // namespace platform::window
