#include "platform/window/ui_draw.h"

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
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"
#include "platform/window/draw_list.h"
#include "platform/world/minimap.h"
#include "platform/world/screen_fader.h"

namespace platform::window {

namespace fs = std::filesystem;

// --- Fonts. -----------------------------------------------------------------------------------

namespace {
// Glyphs are baked at this many pixels: the largest titles at 1080 lines stay sharp.
constexpr float kBakedSize = 64;
}  // namespace

// Why the file at `path` is no TrueType or OpenType font ImGui can read, or empty when it looks
// like one. ImGui stops the program on a file it cannot parse, so it is checked first.
std::string FontProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read";
    char tag[4] = {};
    // A file shorter than four bytes fails here.
    if (!in.read(tag, 4)) return "is not a font";
    const std::string_view t(tag, 4);
    // Both sides are compared with an explicit length of 4, because the first tag begins with a
    // zero byte that would end an ordinary C string.
    if (t == std::string_view("\0\1\0\0", 4) || t == "OTTO" || t == "true" || t == "ttcf")
        return {};
    return "is not a TrueType font";
}

namespace {
// The file's bytes, when it is a font ImGui can read; else `problem` says why not.
std::optional<std::vector<char>> read_font(const std::string& path, std::string& problem) {
    std::error_code ec;
    if (path.empty()) {
        problem = "DejaVu Sans is not installed";
    } else if (!fs::exists(path, ec)) {
        problem = path + " does not exist";
    } else if (std::string why = FontProblem(path); !why.empty()) {
        problem = path + " " + why;
    } else {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (in.bad() || bytes.empty()) {
            problem = path + " cannot be read";
            return std::nullopt;
        }
        return bytes;
    }
    return std::nullopt;
}

// The immediate GUI's faces are baked at this many pixels, and drawn at half of it.
constexpr float kGuiBakedSize = 32;
}  // namespace

bool LoadFonts(ImFontAtlas& atlas, const std::string& regular_path, Fonts& out) {
    std::string problem, bold_problem;
    std::optional<std::vector<char>> regular = read_font(regular_path, problem);
    std::optional<std::vector<char>> bold =
        read_font(FindSystemFont("", "DejaVuSans-Bold.ttf"), bold_problem);
    // The atlas reads the bytes where they lie (it does not own them).
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    auto add = [&](std::optional<std::vector<char>>& file, float size) -> ImFont* {
        if (!file) return nullptr;
        return atlas.AddFontFromMemoryTTF(file->data(), static_cast<int>(file->size()), size,
                                          &config);
    };
    // The order of the faces in the atlas is kept: it decides where each glyph lies.
    out.gui.regular = add(regular, kGuiBakedSize);
    if (!out.gui.regular) {
        std::fprintf(stderr, "window: no TrueType font (%s); using ImGui's built-in font\n",
                     problem.c_str());
        out.gui.regular = atlas.AddFontDefault();
    }
    out.gui.bold = add(bold, kGuiBakedSize);
    if (!out.gui.bold) out.gui.bold = out.gui.regular;
    out.ui.regular = add(regular, kBakedSize);
    out.ui.bold = add(bold, kBakedSize);
    const bool found = out.ui.regular != nullptr;
    if (!out.ui.regular) out.ui.regular = atlas.AddFontDefault();
    if (!out.ui.bold) out.ui.bold = out.ui.regular;
    for (auto* file : {&regular, &bold})
        if (*file) out.files.push_back(std::move(**file));
    return found;
}

// --- Pictures as textures. --------------------------------------------------------------------

std::optional<Picture> FitPicture(const Picture& p, int max_side) {
    // No value means that the picture can be used as it stands, which spares a copy.
    if (p.empty() || max_side <= 0 || (p.width <= max_side && p.height <= max_side))
        return std::nullopt;
    // One factor for both sides keeps the proportions. An 8000x1000 picture with a limit of 4000
    // gets 0.5 and becomes 4000x500; a 10000x1 one would round to a height of 0, so each side is
    // kept at 1 or more.
    double k = static_cast<double>(max_side) / std::max(p.width, p.height);
    Picture out;
    out.width = std::max(1, static_cast<int>(std::lround(p.width * k)));
    out.height = std::max(1, static_cast<int>(std::lround(p.height * k)));
    out.width = std::min(out.width, max_side);
    out.height = std::min(out.height, max_side);
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    // Each new pixel averages the block of old ones it covers.
    for (int y = 0; y < out.height; ++y) {
        // The blocks of neighbouring pixels meet without gap or overlap: 5 rows into 2 give rows
        // 0-1 and 2-4. The products are taken in 64 bits so that large sides can't overflow, and
        // the end is at least one past the start, so no block is empty and the division below has
        // a count of at least 1.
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

PictureTextures::PictureTextures(Backend backend) : backend_(std::move(backend)) {}

// Releases what is still cached. With the GL backend the context must therefore outlive this
// object.
PictureTextures::~PictureTextures() {
    for (auto& [p, e] : entries_)
        if (e.texture) backend_.release(e.texture);
}

// Returns the texture for a picture, uploading it on first sight. 0 means that there is nothing to
// draw with: no picture, an empty one, a byte count that doesn't match width x height x 4, or a
// failed upload. The size check comes first because scaling and uploading read that many bytes.
uintptr_t PictureTextures::Texture(const std::shared_ptr<const Picture>& picture) {
    if (!picture || picture->empty() ||
        picture->rgba.size() !=
            static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height) * 4)
        return 0;
    auto it = entries_.find(picture.get());
    // The address alone is not enough, since a freed picture's address can be used again. The
    // entry's weak pointer has to lead back to this very picture.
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
    // The entry refers to the picture without keeping it alive, so Collect can see when its last
    // owner lets go.
    entries_[picture.get()] = Entry{picture, tex};
    return tex;
}

// Frees the textures of pictures that no longer exist. Texture() cleans up only an address that is
// asked for again, so the others stay until this runs.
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

// Cuts a clockwise fill, starting at the top, into rectangles usable as clips. Each row gives up
// to one rectangle right of the centre and one left of it. An amount of 0, or a box without area,
// gives none.
std::vector<Rect> RadialFillRows(Rect box, float amount) {
    std::vector<Rect> out;
    float theta = std::clamp(amount, 0.0f, 1.0f) * 2 * std::numbers::pi_v<float>;
    // Written as a negation so that a NaN amount also ends here.
    if (!(theta > 0) || box.width <= 0 || box.height <= 0) return out;
    constexpr float kHalf = std::numbers::pi_v<float>;
    Vector2 c = box.center();
    // At most about 64 rows, none thinner than a pixel unless it is the last; taller boxes get
    // coarser steps along the slanted edge.
    float step = std::max(1.0f, box.height / 64);
    float t = std::tan(theta);
    auto add = [&](float x0, float x1, float y0, float y1) {
        if (x1 > x0) out.push_back({x0, y0, x1 - x0, y1 - y0});
    };
    for (float y0 = box.y; y0 < box.yMax(); y0 += step) {
        float y1 = std::min(box.yMax(), y0 + step);
        float dy = (y0 + y1) / 2 - c.y;
        // At an amount of 0.125 the edge stands at 45 degrees and t is 1, so a row 10 above the
        // middle (dy = -10) is crossed 10 right of the centre and filled from the centre to there.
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

// The GUI back end's layout of a packed colour is the UI's.
static_assert(IM_COL32_R_SHIFT == 0 && IM_COL32_G_SHIFT == 8 && IM_COL32_B_SHIFT == 16 &&
              IM_COL32_A_SHIFT == 24);

ImU32 to_u32(Color c, float alpha = 1) {
    return Pack(c, alpha);
}
ImVec2 iv(Vector2 v) {
    return {v.x, v.y};
}

// A UI element's box: the rectangle, its colour (tint and opacity applied) and the pixels per
// canvas unit, for sizes that scale with the canvas.
struct Box {
    ImVec2 lo, hi;
    Color color;
    float unit;
    float w() const { return hi.x - lo.x; }
    float h() const { return hi.y - lo.y; }
    ImVec2 c() const { return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}; }
    float side() const { return std::min(w(), h()); }
    ImU32 col(float alpha = 1) const { return to_u32(color, alpha); }
    SpriteBox control{};  // an on-screen control's state (pressed, turn, knob)
    SpriteBox sprite_box() const {
        SpriteBox b = control;
        b.lo = {lo.x, lo.y};
        b.hi = {hi.x, hi.y};
        b.color = color;
        b.unit = unit;
        return b;
    }
};

// What an on-screen control's picture shows of it: a pedal held (by a finger, or its axis by a
// key or a pad), a wheel's turn, a handlebar's or stick's offset.
SpriteBox control_state(const TouchControl& c, const Input& in) {
    SpriteBox s{};
    switch (c.kind) {
        case TouchControlKind::Pedal: {
            bool by_axis = false;
            for (const std::string& a : c.axes)
                by_axis = by_axis || in.GetAxis(a) * c.value > 0.5f * std::fabs(c.value);
            s.pressed = c.held() || by_axis;
            break;
        }
        case TouchControlKind::Wheel:
            s.turn = c.angle() * std::numbers::pi_v<float> / 180;
            s.pressed = c.held();
            break;
        case TouchControlKind::Joystick:
            s.knob = {std::clamp(c.x(), -1.0f, 1.0f), std::clamp(-c.y(), -1.0f, 1.0f)};
            s.turn = s.knob.x * 0.45f;  // a handlebar's lean at full lock: about 26 degrees
            s.pressed = c.held();
            break;
        case TouchControlKind::Pad:
            s.pressed = c.held();
            break;
    }
    return s;
}

// The sprite painters' canvas: a GUI draw list.
class DrawListCanvas final : public SpriteCanvas {
  public:
    explicit DrawListCanvas(ImDrawList* dl) : dl_(dl) {}
    void RectFilled(Vector2 lo, Vector2 hi, PackedColor col, float rounding) override {
        dl_->AddRectFilled(iv(lo), iv(hi), col, rounding);
    }
    void Rect(Vector2 lo, Vector2 hi, PackedColor col, float rounding, float thickness) override {
        dl_->AddRect(iv(lo), iv(hi), col, rounding, 0, thickness);
    }
    void VerticalGradient(Vector2 lo, Vector2 hi, PackedColor top, PackedColor bottom) override {
        dl_->AddRectFilledMultiColor(iv(lo), iv(hi), top, top, bottom, bottom);
    }
    void CircleFilled(Vector2 centre, float radius, PackedColor col, int segments) override {
        dl_->AddCircleFilled(iv(centre), radius, col, segments);
    }
    void Circle(Vector2 centre, float radius, PackedColor col, int segments,
                float thickness) override {
        dl_->AddCircle(iv(centre), radius, col, segments, thickness);
    }
    void Line(Vector2 a, Vector2 b, PackedColor col, float thickness) override {
        dl_->AddLine(iv(a), iv(b), col, thickness);
    }
    void TriangleFilled(Vector2 a, Vector2 b, Vector2 c, PackedColor col) override {
        dl_->AddTriangleFilled(iv(a), iv(b), iv(c), col);
    }
    void Arc(Vector2 centre, float radius, float from, float to, int segments, PackedColor col,
             float thickness) override {
        dl_->PathArcTo(iv(centre), radius, from, to, segments);
        dl_->PathStroke(col, 0, thickness);
    }
    void PushClip(Vector2 lo, Vector2 hi) override { dl_->PushClipRect(iv(lo), iv(hi), true); }
    void PopClip() override { dl_->PopClipRect(); }
    bool SetAntiAliasedFill(bool on) override {
        const bool was = (dl_->Flags & ImDrawListFlags_AntiAliasedFill) != 0;
        if (on)
            dl_->Flags |= ImDrawListFlags_AntiAliasedFill;
        else
            dl_->Flags &= ~ImDrawListFlags_AntiAliasedFill;
        return was;
    }

  private:
    ImDrawList* dl_;
};

// A sprite by name, in the box's colour: its registered painter; names nobody registered, and
// none, are plain rectangles.
void sprite(ImDrawList* dl, std::string_view name, const Box& b) {
    if (SpritePainter paint = FindSprite(name)) {
        DrawListCanvas canvas(dl);
        paint(canvas, b.sprite_box());
    } else {
        dl->AddRectFilled(b.lo, b.hi, b.col());
    }
}

void image(ImDrawList* dl, const Image& img, const Box& b) {
    // A partial fill draws the full-size sprite through a clip, so that it is uncovered rather
    // than squashed: at 0.25 a box 200 wide shows its left 50 pixels. The returns for an empty
    // fill come before any clip is pushed, which keeps pushes and pops in pairs.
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
            // Fills from the bottom upwards, so the top edge of the clip is what moves.
            dl->PushClipRect({b.lo.x, b.hi.y - b.h() * amount}, b.hi, true);
            break;
        case FillMethod::Radial360:
            if (amount <= 0) return;
            // A full circle needs no cutting, which saves drawing the sprite once for each row
            // rectangle.
            if (amount >= 1) {
                sprite(dl, img.sprite, b);
                return;
            }
            for (const Rect& row : RadialFillRows({b.lo.x, b.lo.y, b.w(), b.h()}, amount)) {
                // The rectangles don't overlap, so a translucent sprite is not blended twice in
                // one place.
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

// `exempt`: nobody has to read it now (see DrawnText).
void text(ImDrawList* dl, const Text& t, ImVec2 lo, ImVec2 hi, float px_per_unit, float alpha,
          const FontFaces& fonts, const UiDrawContext& ctx, bool exempt) {
    if (t.text.empty() || t.fontSize <= 0) return;
    ImFont* font = t.fontStyle == FontStyle::Bold ? fonts.bold : fonts.regular;
    if (!font) return;
    const float size = static_cast<float>(t.fontSize) * px_per_unit;
    bool wrap = t.horizontalOverflow == HorizontalWrapMode::Wrap;
    bool truncate = t.verticalOverflow == VerticalWrapMode::Truncate;
    auto measure_at = [&](std::string_view run, float px) {
        return font->CalcTextSizeA(px, FLT_MAX, 0, run.data(), run.data() + run.size()).x;
    };
    Rect r{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    // Shrunk a unit at a time to fit, and cut with an ellipsis at its smallest size.
    const FittedText fitted = FitText(t.text, r, size, SmallestFontSize(t) * px_per_unit,
                                      px_per_unit, t.alignment, wrap, truncate, measure_at);
    const std::vector<PlacedLine>& lines = fitted.lines;
    const float drawn = fitted.size;
    auto width_of = [&](const PlacedLine& l) {
        return measure_at({t.text.data() + l.begin, l.end - l.begin}, drawn) +
               (l.ellipsis ? measure_at(kEllipsis, drawn) : 0);
    };
    ImVec2 clip_lo{wrap ? lo.x : -FLT_MAX / 4, truncate ? lo.y : -FLT_MAX / 4};
    ImVec2 clip_hi{wrap ? hi.x : FLT_MAX / 4, truncate ? hi.y : FLT_MAX / 4};
    const char* base = t.text.data();
    if (ctx.texts && !lines.empty()) {
        // The box round the lines as drawn, within the clip.
        float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
        for (const PlacedLine& l : lines) {
            x0 = std::min(x0, std::floor(l.at.x));
            y0 = std::min(y0, std::floor(l.at.y));
            x1 = std::max(x1, std::floor(l.at.x) + width_of(l));
            y1 = std::max(y1, std::floor(l.at.y) + drawn);
        }
        x0 = std::max(x0, clip_lo.x), y0 = std::max(y0, clip_lo.y);
        x1 = std::min(x1, clip_hi.x), y1 = std::min(y1, clip_hi.y);
        if (x1 > x0 && y1 > y0)
            ctx.texts->push_back({t.gameObject().transform().path(),
                                  {x0, y0, x1 - x0, y1 - y0},
                                  WithAlpha(t.color, alpha),
                                  drawn / std::max(px_per_unit, 1e-3f),
                                  t.fontStyle == FontStyle::Bold,
                                  exempt});
    }
    if (ctx.hide_texts) return;
    dl->PushClipRect(clip_lo, clip_hi, true);
    ImU32 col = to_u32(t.color, alpha);
    for (const PlacedLine& l : lines) {
        ImVec2 at{std::floor(l.at.x), std::floor(l.at.y)};
        dl->AddText(font, drawn, at, col, base + l.begin, base + l.end);
        if (l.ellipsis)
            dl->AddText(font, drawn,
                        {at.x + measure_at({base + l.begin, l.end - l.begin}, drawn), at.y}, col,
                        kEllipsis.data(), kEllipsis.data() + kEllipsis.size());
    }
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
    // Gives the first component whose type is exactly T, or null. An object of a class derived
    // from T doesn't count. The pointer stays owned by the game object.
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
    // Returning here leaves out the whole subtree, so the target's children are not on the map
    // either; the target is shown by its arrow instead.
    if (!o.activeSelf() || o.destroyed() || &o == target) return;
    const Transform& t = o.transform();
    Mat4 world = parent * Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
    for (const auto& c : o.components()) {
        // The two kinds of renderer are final: their exact types are enough.
        if (!same_type(*c, typeid(MeshRenderer)) && !same_type(*c, typeid(SkinnedMeshRenderer)))
            continue;
        const auto* r = static_cast<const Renderer*>(c.get());
        // A disabled renderer drops only its own footprint; the object's children are still walked
        // below.
        if (!r->enabled()) continue;
        // The four corners of the box's top face are taken in local space and then moved to the
        // world, so a turned object keeps its turned outline on the map. They go round the face in
        // order, as the quad drawn from them needs.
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

// How a map lays the ground on its box: world (x, z) to the screen, `ex` and `ez` the screen
// steps (in half sides of the box, y up) of one unit east and one unit north, from `origin` at
// the box's centre.
struct MapProjection {
    ImVec2 c;
    float radius;
    Vector3 origin;
    Vector2 ex, ez;
    ImVec2 operator()(float x, float z) const {
        const float dx = x - origin.x, dz = z - origin.z;
        const Vector2 p = ex * dx + ez * dz;
        return {c.x + p.x * radius, c.y - p.y * radius};
    }
};

// North on a map: a red pointer and an N on a dark disc at the edge of the box, where north is.
void north_mark(ImDrawList* dl, const MapProjection& proj, const Box& b) {
    Vector2 n{proj.ez.x, -proj.ez.y};  // one unit north, on the screen (y down)
    const float len = std::sqrt(n.x * n.x + n.y * n.y);
    if (len < 1e-9f) return;
    n = n / len;
    const float edge = std::min(b.w(), b.h()) / 2 - 24 * b.unit;
    const ImVec2 at{proj.c.x + n.x * edge, proj.c.y + n.y * edge};
    const float r = 12 * b.unit;
    dl->AddCircleFilled(at, r, to_u32(Color{0.12f, 0.14f, 0.18f, 0.85f * b.color.a}), 20);
    const ImVec2 tip{at.x + n.x * (r + 7 * b.unit), at.y + n.y * (r + 7 * b.unit)};
    const ImVec2 side{-n.y * 5 * b.unit, n.x * 5 * b.unit};
    const ImVec2 base{at.x + n.x * r * 0.8f, at.y + n.y * r * 0.8f};
    dl->AddTriangleFilled(tip, {base.x + side.x, base.y + side.y},
                          {base.x - side.x, base.y - side.y}, to_u32(Hex(0xE53935, b.color.a)));
    const float size = 16 * b.unit;
    const ImVec2 text = ImGui::CalcTextSize("N");
    const float k = size / ImGui::GetFontSize();
    dl->AddText(nullptr, size, {at.x - text.x * k / 2, at.y - text.y * k / 2},
                to_u32(WithAlpha(Color::white(), b.color.a)), "N");
}

// The town from above under `proj`: footprints low before high, the north mark, the way to the
// objective, the markers and the target's arrow (over the north mark where they meet).
void paint_map(ImDrawList* dl, const Engine& engine, const Minimap& map, const Box& b,
               const MapProjection& proj, float reach) {
    GameObject* target = map.Target();
    const Vector3 origin = proj.origin;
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
            piece.corners[i] = proj(f.corners[i].x, f.corners[i].z);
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
    north_mark(dl, proj, b);

    // The way to the objective along the streets: the beacon's yellow over a dark edge.
    const std::vector<Vector3> route = map.Route();
    if (route.size() >= 2) {
        std::vector<ImVec2> line;
        for (const Vector3& w : route)
            line.push_back(proj(w.x, w.z));
        dl->AddPolyline(line.data(), static_cast<int>(line.size()),
                        to_u32(Color{0.12f, 0.14f, 0.18f, 0.7f * b.color.a}), ImDrawFlags_None,
                        9 * b.unit);
        dl->AddPolyline(line.data(), static_cast<int>(line.size()),
                        to_u32(Hex(0xFFD23F, b.color.a)), ImDrawFlags_None, 5 * b.unit);
    }

    float icon = 22 * b.unit;
    for (const MinimapMarker* m : map.markers()) {
        Vector3 w = m->transform().position();
        ImVec2 at = proj(w.x, w.z);
        Box ib{{at.x - icon / 2, at.y - icon / 2},
               {at.x + icon / 2, at.y + icon / 2},
               WithAlpha(m->color, b.color.a),
               b.unit};
        if (IsKnownSprite(m->icon))
            sprite(dl, m->icon, ib);
        else
            dl->AddCircleFilled(at, icon / 3, ib.col(), 16);
    }
    // The target's arrow, along its heading on the map.
    if (target) {
        const Vector3 at = target->transform().position();
        const Vector3 f = target->transform().forward();
        const ImVec2 here = proj(at.x, at.z), ahead = proj(at.x + f.x, at.z + f.z);
        Vector2 dir{ahead.x - here.x, ahead.y - here.y};
        float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
        dir = len > 1e-6f ? dir / len : Vector2{0, -1};
        DrawListCanvas canvas(dl);
        PaintArrow(canvas, {here.x, here.y}, 30 * b.unit, dir,
                   to_u32(Color{0, 0, 0, 0.35f * b.color.a}));
        PaintArrow(canvas, {here.x, here.y}, 26 * b.unit, dir, to_u32(Hex(0x1E63D6, b.color.a)));
    }
}

void minimap(ImDrawList* dl, const Engine& engine, const Minimap& map, const Box& b) {
    GameObject* target = map.Target();
    ImVec2 c = b.c();
    float radius = b.side() / 2;
    dl->PushClipRect(b.lo, b.hi, true);
    dl->AddRectFilled(b.lo, b.hi, to_u32(Hex(0x7DBE5A, b.color.a)));
    if (!target || !(map.range > 0)) {
        dl->PopClipRect();
        return;
    }
    // The map's own projection, taken from three points so that it is the component's.
    Vector3 origin = target->transform().position();
    MapProjection proj{c, radius, origin, map.MapPosition(origin + Vector3{1, 0, 0}),
                       map.MapPosition(origin + Vector3{0, 0, 1})};
    // Everything whose footprint comes within the map's corners.
    float reach = map.range * std::max(b.w(), b.h()) / (2 * radius) * 1.4143f;
    paint_map(dl, engine, map, b, proj, reach);
    dl->PopClipRect();
}

// The full-screen map: the whole town north up, `range` units from its centre to the nearer
// edge of the box.
void town_map(ImDrawList* dl, const Engine& engine, const TownMap& view, const Box& b) {
    const Minimap* map = view.minimap.get();
    dl->PushClipRect(b.lo, b.hi, true);
    dl->AddRectFilled(b.lo, b.hi, to_u32(Hex(0x7DBE5A, b.color.a)));
    if (!map || !(view.range > 0)) {
        dl->PopClipRect();
        return;
    }
    const float radius = std::min(b.w(), b.h()) / 2;
    MapProjection proj{b.c(), radius, view.centre, {1 / view.range, 0}, {0, 1 / view.range}};
    paint_map(dl, engine, *map, b, proj, view.range * std::max(b.w(), b.h()) / (2 * radius) + 10);
    dl->PopClipRect();
}

}  // namespace

// --- The canvases. ----------------------------------------------------------------------------

void DrawUi(const UiLayout& layout, const UiDrawContext& ctx, const FontFaces& fonts) {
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
    // On a button that does not take taps (its label need not stand out: see DrawnText), and the
    // opacity that gives everything on such a button: a switched-off button looks it whole, its
    // label and icons at its disabled tint's opacity as its image.
    std::vector<char> switched_off(layout.nodes.size(), 0);
    std::vector<float> dim(layout.nodes.size(), 1);
    for (size_t i = 0; i < layout.nodes.size(); ++i) {
        const UiNode& n = layout.nodes[i];
        const size_t parent = n.parent < 0 ? i : static_cast<size_t>(n.parent);
        bool up = n.parent < 0 || usable[parent];
        const CanvasGroup* g = exact<CanvasGroup>(*n.object);
        usable[i] = up && (!g || g->interactable);
        const Button* own = exact<Button>(*n.object);
        const bool off = own && (!own->enabled() || !own->interactable || !usable[i]);
        switched_off[i] = off || (n.parent >= 0 && switched_off[parent]);
        const float above = n.parent >= 0 ? dim[parent] : 1;
        dim[i] = above * (off ? std::clamp(own->disabledColor.a, 0.0f, 1.0f) : 1);
        if (static_cast<int>(i) == layout.backdrop_at) {
            // Over everything drawn so far: the screen behind the panel that is up.
            ImVec2 screen{static_cast<float>(layout.width) * ctx.to_window.x,
                          static_cast<float>(layout.height) * ctx.to_window.y};
            dl->AddRectFilled({0, 0}, screen, to_u32(layout.backdrop));
        }
        if (!n.shown || n.alpha <= 0) continue;

        ImVec2 lo{n.rect.x * ctx.to_window.x, n.rect.y * ctx.to_window.y};
        ImVec2 hi{n.rect.xMax() * ctx.to_window.x, n.rect.yMax() * ctx.to_window.y};
        float unit = n.scale * unit_w;
        const GameObject& o = *n.object;
        const Image* img = exact<Image>(o);
        const Button* btn = exact<Button>(o);
        // The image of a switched-off button takes its disabled tint; all else its opacity.
        const float alpha = n.alpha * dim[i];
        if (const Minimap* map = exact<Minimap>(o); map && map->enabled() && ctx.engine)
            minimap(dl, *ctx.engine, *map, {lo, hi, WithAlpha(Color::white(), alpha), unit});
        if (const TownMap* view = exact<TownMap>(o); view && view->enabled() && ctx.engine)
            town_map(dl, *ctx.engine, *view, {lo, hi, WithAlpha(Color::white(), alpha), unit});
        if (img && img->enabled()) {
            Color tint = Color::white();
            if (btn) {
                if (!btn->enabled() || !btn->interactable || !usable[i])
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
            Box b{lo, hi,
                  WithAlpha(base * tint,
                            n.alpha * (n.parent >= 0 ? dim[static_cast<size_t>(n.parent)] : 1)),
                  unit};
            if (const TouchControl* c = exact<TouchControl>(o); c && c->enabled() && ctx.engine)
                b.control = control_state(*c, ctx.engine->input());
            image(dl, *img, b);
        }
        if (const RawImage* raw = exact<RawImage>(o); raw && raw->enabled()) {
            // Its picture at its shape, else its colour.
            const Picture* p = raw->texture.get();
            std::optional<AspectPlacement> at =
                p ? PlacePicture({lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}, p->width, p->height,
                                 raw->aspect)
                  : std::nullopt;
            uintptr_t tex = at && ctx.textures ? ctx.textures->Texture(raw->texture) : 0;
            if (tex) {
                dl->PushClipRect(lo, hi, true);
                dl->AddImage(reinterpret_cast<ImTextureID>(tex), {at->box.x, at->box.y},
                             {at->box.xMax(), at->box.yMax()}, {at->uv.x, at->uv.y},
                             {at->uv.xMax(), at->uv.yMax()}, to_u32(Color::white(), alpha));
                dl->PopClipRect();
            } else {
                dl->AddRectFilled(lo, hi, to_u32(raw->color, alpha));
            }
        }
        if (const Text* t = exact<Text>(o); t && t->enabled())
            text(dl, *t, lo, hi, unit, alpha, fonts, ctx, switched_off[i] || n.behind_panel);
        if (btn && btn == ctx.focused) {
            float pad = 4 * unit;
            dl->AddRect({lo.x - pad, lo.y - pad}, {hi.x + pad, hi.y + pad},
                        to_u32(Hex(0xFFD23F), alpha), 16 * unit, 0, std::max(2.0f, 4 * unit));
        }
    }
}

// Tells whether the layout has a node for the current fader with an Image on it, the one component
// through which DrawUi shows a fader. Without one, DrawUi draws no fade, and the answer is false.
// Whether the node is shown at the moment is not considered.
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
    LoadFonts(*io.Fonts, FindSystemFont("", "DejaVuSans.ttf"), fonts_);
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
    DrawUi(layout, ctx, fonts_.ui);
    ImGui::Render();
    int vertices = ImGui::GetDrawData()->TotalVtxCount;
    ImGui::SetCurrentContext(previous);
    return vertices;
}

}  // namespace platform::window
