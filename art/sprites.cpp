// The game's sprites: the painters of every sprite name the scenes use (panels, buttons, locks,
// the studio's logo, the touch controls, the minimap's icons), registered at start. The menus'
// town backgrounds are in skyline.cpp.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "platform/ui/sprites.h"

namespace game {

namespace {

using platform::Color;
using platform::Hex;
using platform::Pack;
using platform::PackedColor;
using platform::PackRgba;
using platform::SpriteBox;
using platform::SpriteCanvas;
using platform::Vector2;

constexpr float kPi = std::numbers::pi_v<float>;

float corner(const SpriteBox& b, float units) {
    return std::min(units * b.unit, std::min(b.w(), b.h()) / 2);
}

void shadow(SpriteCanvas& canvas, const SpriteBox& b, float radius) {
    // Three widening layers read as a soft shadow below the panel. They are drawn only round the
    // panel (four bands and the corners' squares), not under it: under its middle they would
    // darken what shows through by a few hundredths, and filling them there costs a software
    // renderer as much as three more panels.
    const float r = std::max(radius, 1.0f);
    const Vector2 lo = b.lo, hi = b.hi;
    const float far_lo = -1e6f, far_hi = 1e6f;
    const struct {
        float x, y, z, w;
    } pieces[] = {
        {far_lo, far_lo, far_hi, lo.y},    // above
        {far_lo, hi.y, far_hi, far_hi},    // below
        {far_lo, lo.y, lo.x, hi.y},        // left
        {hi.x, lo.y, far_hi, hi.y},        // right
        {lo.x, lo.y, lo.x + r, lo.y + r},  // the corners' squares
        {hi.x - r, lo.y, hi.x, lo.y + r}, {lo.x, hi.y - r, lo.x + r, hi.y},
        {hi.x - r, hi.y - r, hi.x, hi.y},
    };
    for (const auto& clip : pieces) {
        canvas.PushClip({clip.x, clip.y}, {clip.z, clip.w});
        for (int i = 0; i < 3; ++i) {
            float grow = (1 + 2.5f * static_cast<float>(i)) * b.unit;
            float drop = 4 * b.unit;
            canvas.RectFilled(
                {b.lo.x - grow, b.lo.y - grow + drop}, {b.hi.x + grow, b.hi.y + grow + drop},
                PackRgba(0, 0, 0, static_cast<uint32_t>(static_cast<int>(28 * b.color.a))),
                radius + grow);
        }
        canvas.PopClip();
    }
}

void panel(SpriteCanvas& canvas, const SpriteBox& b) {
    float r = corner(b, 18);
    shadow(canvas, b, r);
    canvas.RectFilled(b.lo, b.hi, b.col(), r);
}

void button(SpriteCanvas& canvas, const SpriteBox& b) {
    float r = corner(b, 14);
    canvas.RectFilled({b.lo.x, b.lo.y + 3 * b.unit}, {b.hi.x, b.hi.y + 3 * b.unit},
                      PackRgba(0, 0, 0, static_cast<uint32_t>(static_cast<int>(45 * b.color.a))),
                      r);
    canvas.RectFilled(b.lo, b.hi, b.col(), r);
}

void outline(SpriteCanvas& canvas, const SpriteBox& b, float radius_units, float thick_units) {
    float t = std::max(1.0f, thick_units * b.unit);
    float r = corner(b, radius_units);
    canvas.Rect({b.lo.x + t / 2, b.lo.y + t / 2}, {b.hi.x - t / 2, b.hi.y - t / 2}, b.col(), r, t);
}

void gradient(SpriteCanvas& canvas, const SpriteBox& b, int top, int bottom) {
    PackedColor t = Pack(b.color * Hex(top)), l = Pack(b.color * Hex(bottom));
    canvas.VerticalGradient(b.lo, b.hi, t, l);
}

void lock(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    Vector2 blo = b.sq(-0.3f, -0.05f), bhi = b.sq(0.3f, 0.4f);
    // The shackle: an arch above the body.
    float r = 0.18f * s, thick = 0.09f * s;
    Vector2 top{b.c().x, blo.y};
    canvas.Arc(top, r, kPi, 2 * kPi, 20, b.col(), thick);
    canvas.RectFilled({top.x - r - thick / 2, blo.y - 0.01f * s},
                      {top.x - r + thick / 2, blo.y + 0.02f * s}, b.col());
    canvas.RectFilled({top.x + r - thick / 2, blo.y - 0.01f * s},
                      {top.x + r + thick / 2, blo.y + 0.02f * s}, b.col());
    canvas.RectFilled(blo, bhi, b.col(), 0.06f * s);
    // The keyhole, a little darker than the body.
    PackedColor hole = Pack(Color{0, 0, 0, 0.35f * b.color.a});
    canvas.CircleFilled(b.sq(0, 0.13f), 0.055f * s, hole, 16);
    canvas.RectFilled(b.sq(-0.022f, 0.14f), b.sq(0.022f, 0.28f), hole);
}

void star(SpriteCanvas& canvas, Vector2 c, float r_out, float r_in, int points, PackedColor col) {
    // As triangles from the middle (a star is not convex), without the anti-aliased fringes that
    // would show as seams between them.
    const bool fringes = canvas.SetAntiAliasedFill(false);
    for (int i = 0; i < points * 2; ++i) {
        float a0 = -kPi / 2 + static_cast<float>(i) * kPi / static_cast<float>(points);
        float a1 = a0 + kPi / static_cast<float>(points);
        float ra = i % 2 == 0 ? r_out : r_in, rb = i % 2 == 0 ? r_in : r_out;
        canvas.TriangleFilled(c, {c.x + ra * std::cos(a0), c.y + ra * std::sin(a0)},
                              {c.x + rb * std::cos(a1), c.y + rb * std::sin(a1)}, col);
    }
    canvas.SetAntiAliasedFill(fringes);
}

void logo(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    canvas.CircleFilled(b.c(), 0.48f * s, Pack(b.color * Hex(0xF4F6F8)), 48);
    canvas.CircleFilled(b.c(), 0.43f * s, Pack(b.color * Hex(0x1F4E9C)), 48);
    star(canvas, b.c(), 0.34f * s, 0.15f * s, 6, Pack(b.color * Hex(0xFFD23F)));
    canvas.CircleFilled(b.c(), 0.08f * s, Pack(b.color * Hex(0x1F4E9C)), 24);
}

// The touch controls sit over the road and the pavement alike: each has a dark, see-through
// base under its white parts, so that they read on both.
PackedColor control_base(const SpriteBox& b, float alpha = 0.45f) {
    return Pack(Hex(0x1B2A44, alpha * b.color.a));
}
// `p` turned by `a` radians (clockwise on the screen) round `c`.
Vector2 turned(Vector2 p, Vector2 c, float a) {
    const float cs = std::cos(a), sn = std::sin(a);
    const Vector2 d{p.x - c.x, p.y - c.y};
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}
// Held down: 15% darker.
Color pressed_colour(const SpriteBox& b) {
    return b.pressed ? Color{b.color.r * 0.85f, b.color.g * 0.85f, b.color.b * 0.85f, b.color.a}
                     : b.color;
}

// The wheel turns with its value; the yellow mark on the rim shows how far from the top.
void steering_wheel(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    Vector2 c = b.c();
    canvas.CircleFilled(c, 0.48f * s, control_base(b), 48);
    const PackedColor rim = Pack(pressed_colour(b));
    canvas.Circle(c, 0.41f * s, rim, 48, 0.1f * s);
    for (float a : {0.0f, kPi, kPi / 2})
        canvas.Line(
            c, {c.x + 0.41f * s * std::cos(a + b.turn), c.y + 0.41f * s * std::sin(a + b.turn)},
            rim, 0.08f * s);
    canvas.CircleFilled(c, 0.11f * s, rim, 24);
    const float top = -kPi / 2 + b.turn;
    canvas.CircleFilled({c.x + 0.41f * s * std::cos(top), c.y + 0.41f * s * std::sin(top)},
                        0.055f * s, Pack(Hex(0xFFD23F, b.color.a)), 16);
}

// A pedal pressed in: a little smaller and darker. Its grooves keep to the upper part, clear of
// its label.
void pedal(SpriteCanvas& canvas, const SpriteBox& b, int grooves) {
    const float inset = b.pressed ? 0.04f * b.side() : 0;
    const Vector2 lo{b.lo.x + inset, b.lo.y + inset}, hi{b.hi.x - inset, b.hi.y - inset};
    float r = corner(b, 12);
    canvas.RectFilled(lo, hi, Pack(pressed_colour(b), 0.9f), r);
    canvas.Rect(lo, hi, control_base(b, 0.8f), r, std::max(1.0f, 2 * b.unit));
    PackedColor dark = Pack(Color{0, 0, 0, 0.3f * b.color.a});
    const float h = (hi.y - lo.y) * 0.7f;
    for (int i = 1; i <= grooves; ++i) {
        float y = lo.y + h * static_cast<float>(i) / static_cast<float>(grooves + 1);
        canvas.Line({lo.x + b.w() * 0.18f, y}, {hi.x - b.w() * 0.18f, y}, dark,
                    std::max(1.0f, 3 * b.unit));
    }
}

void round_button(SpriteCanvas& canvas, const SpriteBox& b, bool arrow) {
    float s = b.side();
    canvas.CircleFilled(b.c(), 0.48f * s, control_base(b, b.pressed ? 0.7f : 0.45f), 40);
    const PackedColor white = Pack(pressed_colour(b));
    canvas.Circle(b.c(), 0.46f * s, white, 40, 0.05f * s);
    if (arrow)
        canvas.TriangleFilled(b.sq(0, -0.26f), b.sq(0.2f, 0.08f), b.sq(-0.2f, 0.08f), white);
    else
        canvas.RectFilled(b.sq(-0.22f, -0.12f), b.sq(0.22f, 0), white, 0.03f * s);
}

// A pill on the motorbike's dark base, its label (the scene's) in white: the reverse button.
void pill_button(SpriteCanvas& canvas, const SpriteBox& b) {
    const float r = b.h() / 2;
    canvas.RectFilled(b.lo, b.hi, control_base(b, b.pressed ? 0.7f : 0.45f), r);
    canvas.Rect(b.lo, b.hi, Pack(pressed_colour(b)), r, std::max(1.5f, 0.06f * b.h()));
}

// The handlebar leans with its value.
void handlebar(SpriteCanvas& canvas, const SpriteBox& b) {
    float t = b.h() * 0.16f;
    Vector2 c = b.c();
    const PackedColor white = Pack(pressed_colour(b));
    auto at = [&](float x, float y) {
        return turned({c.x + x * b.w(), c.y + y * b.h()}, c, b.turn);
    };
    canvas.CircleFilled(c, 0.5f * b.h(), control_base(b), 32);
    canvas.Line(at(-0.38f, -0.08f), at(0.38f, -0.08f), white, t);
    for (float gx : {-0.44f, 0.44f})
        canvas.Line(at(gx, -0.2f), at(gx, 0.04f), white, 0.12f * b.w());
    canvas.Line(at(0, -0.08f), at(0, 0.4f), white, t);
}

// A round button in its colour with a white sight on it.
void fire_button(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    canvas.CircleFilled(b.c(), (b.pressed ? 0.45f : 0.48f) * s, Pack(pressed_colour(b)), 40);
    const PackedColor white = Pack(Color{1, 1, 1, b.color.a});
    const float t = 0.06f * s;
    canvas.Circle(b.c(), 0.22f * s, white, 32, t);
    canvas.Line(b.sq(0, -0.36f), b.sq(0, -0.1f), white, t);
    canvas.Line(b.sq(0, 0.1f), b.sq(0, 0.36f), white, t);
    canvas.Line(b.sq(-0.36f, 0), b.sq(-0.1f, 0), white, t);
    canvas.Line(b.sq(0.1f, 0), b.sq(0.36f, 0), white, t);
}

// The stick's knob follows its value.
void joystick(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    canvas.CircleFilled(b.c(), 0.48f * s, control_base(b), 48);
    canvas.Circle(b.c(), 0.47f * s, b.col(0.8f), 48, std::max(1.5f, 3 * b.unit));
    const Vector2 knob{b.c().x + b.knob.x * 0.28f * s, b.c().y + b.knob.y * 0.28f * s};
    canvas.CircleFilled(knob, 0.2f * s, Pack(pressed_colour(b), 0.9f), 32);
}

// A surface to drag on: a dark see-through area with a field of dots and an eye; the scene
// labels it ("Drag to look").
void look_pad(SpriteCanvas& canvas, const SpriteBox& b) {
    float r = corner(b, 20);
    canvas.RectFilled(b.lo, b.hi, control_base(b, b.pressed ? 0.6f : 0.45f), r);
    float t = std::max(1.5f, 3 * b.unit);
    canvas.Rect(b.lo, b.hi, b.col(0.7f), r, t);
    const PackedColor dot = b.col(0.35f);
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 3; ++j)
            canvas.CircleFilled({b.lo.x + b.w() * static_cast<float>(i) / 8,
                                 b.lo.y + b.h() * 0.7f * static_cast<float>(j) / 4},
                                std::max(1.0f, 2.5f * b.unit), dot, 8);
    // The eye: its lids as two arcs, and the pupil.
    const float e = 0.16f * b.side();
    const Vector2 c{b.c().x, b.lo.y + b.h() * 0.38f};
    const PackedColor white = b.col(0.95f);
    canvas.Arc({c.x, c.y + e * 0.9f}, e * 1.35f, kPi * 1.23f, kPi * 1.77f, 16, white, t);
    canvas.Arc({c.x, c.y - e * 0.9f}, e * 1.35f, kPi * 0.23f, kPi * 0.77f, 16, white, t);
    canvas.CircleFilled(c, e * 0.32f, white, 16);
}

void objective(SpriteCanvas& canvas, const SpriteBox& b) {
    float s = b.side();
    canvas.Circle(b.c(), 0.42f * s, b.col(), 32, 0.12f * s);
    canvas.CircleFilled(b.c(), 0.2f * s, b.col(), 24);
}

void goal(SpriteCanvas& canvas, const SpriteBox& b) {
    canvas.RectFilled(b.sq(-0.3f, -0.45f), b.sq(-0.2f, 0.45f), b.col());
    canvas.TriangleFilled(b.sq(-0.2f, -0.45f), b.sq(0.4f, -0.22f), b.sq(-0.2f, 0.0f), b.col());
}

void depot(SpriteCanvas& canvas, const SpriteBox& b) {
    canvas.TriangleFilled(b.sq(0, -0.45f), b.sq(0.45f, -0.05f), b.sq(-0.45f, -0.05f), b.col());
    canvas.RectFilled(b.sq(-0.33f, -0.06f), b.sq(0.33f, 0.42f), b.col());
    canvas.RectFilled(b.sq(-0.1f, 0.12f), b.sq(0.1f, 0.42f),
                      Pack(Color{0, 0, 0, 0.35f * b.color.a}));
}
void progress_frame(SpriteCanvas& canvas, const SpriteBox& b) {
    float r = corner(b, 12);
    canvas.RectFilled(b.lo, b.hi, b.col(0.3f), r);
    outline(canvas, b, 12, 3);
}

// A plain rectangle in the box's colour (what an unknown name draws too).
void plain(SpriteCanvas& canvas, const SpriteBox& b) {
    canvas.RectFilled(b.lo, b.hi, b.col());
}

using Paint = platform::SpritePainter;
const struct {
    const char* name;
    Paint paint;
} kSprites[] = {
    {"panel", panel},
    {"consent_panel", panel},
    {"briefing_panel", panel},
    {"prompt_panel", panel},
    {"please_wait", panel},
    {"button", button},
    {"button_outline", [](SpriteCanvas& c, const SpriteBox& b) { outline(c, b, 14, 4); }},
    {"lock", lock},
    {"lock_level1", lock},
    {"lock_level2", lock},
    {"lock_level3", lock},
    {"lock_level4", lock},
    {"lock_level5", lock},
    {"lock_level6", lock},
    {"lock_level7", lock},
    {"lock_level8", lock},
    {"lock_level9", lock},
    {"lock_level10", lock},
    {"splash_background",
     [](SpriteCanvas& c, const SpriteBox& b) { gradient(c, b, 0x1F4E9C, 0x23395B); }},
    {"loading_background",
     [](SpriteCanvas& c, const SpriteBox& b) { gradient(c, b, 0x23395B, 0x1B2A44); }},
    {"studio_logo", logo},
    {"progress_frame", progress_frame},
    {"progress_fill",
     [](SpriteCanvas& c, const SpriteBox& b) { c.RectFilled(b.lo, b.hi, b.col(), corner(b, 10)); }},
    {"steering_wheel", steering_wheel},
    {"pedal_gas", [](SpriteCanvas& c, const SpriteBox& b) { pedal(c, b, 5); }},
    {"pedal_brake", [](SpriteCanvas& c, const SpriteBox& b) { pedal(c, b, 3); }},
    {"pedal_reverse", [](SpriteCanvas& c, const SpriteBox& b) { pedal(c, b, 0); }},
    {"bike_reverse", pill_button},
    {"bike_throttle", [](SpriteCanvas& c, const SpriteBox& b) { round_button(c, b, true); }},
    {"bike_brake", [](SpriteCanvas& c, const SpriteBox& b) { round_button(c, b, false); }},
    {"handlebar", handlebar},
    {"joystick", joystick},
    {"fire_button", fire_button},
    {"look_pad", look_pad},
    // Nearly square: the map is cut at the rectangle.
    {"minimap_frame", [](SpriteCanvas& c, const SpriteBox& b) { outline(c, b, 6, 6); }},
    {"player_arrow",
     [](SpriteCanvas& c, const SpriteBox& b) {
         platform::PaintArrow(c, b.c(), b.side(), {0, -1}, b.col());
     }},
    {"objective", objective},
    {"goal", goal},
    {"depot", depot},
    {"fader", plain},
    {"loading_overlay", plain},
};

const bool registered = [] {
    for (const auto& s : kSprites)
        platform::RegisterSprite(s.name, s.paint);
    return true;
}();

}  // namespace

}  // namespace game
