#pragma once
// Sprites by name. The UI names a sprite in an image (and a minimap marker names its icon); the
// game registers, at start, a painter for each name it uses, and a drawing back end calls that
// painter with a canvas of its own. A name nobody registered is a lint problem and draws as a
// plain rectangle in the image's colour.
//
//     void badge(SpriteCanvas& canvas, const SpriteBox& b) {
//         canvas.CircleFilled(b.c(), 0.45f * b.side(), b.col(), 32);
//     }
//     RegisterSprite("badge", badge);
//
// Painters draw in window pixels (y down) and read nothing but their box.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace platform {

// --- Colours -----------------------------------------------------------------------------------

// A colour as 8-bit channels in one word, red in the low byte and alpha in the high one (the
// layout the drawing back end takes).
using PackedColor = uint32_t;

constexpr PackedColor PackRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r | g << 8 | b << 16 | a << 24;
}
// `c` with its opacity times `alpha`, each channel clamped to 0..1 and rounded to 8 bits.
inline PackedColor Pack(Color c, float alpha = 1) {
    auto ch = [](float v) {
        return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return PackRgba(ch(c.r), ch(c.g), ch(c.b), ch(c.a * alpha));
}
// 0xRRGGBB as a colour of opacity `a`.
constexpr Color Hex(int rgb, float a = 1) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, a};
}
// Channel by channel: a tint.
constexpr Color operator*(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}
constexpr Color WithAlpha(Color c, float a) {
    return {c.r, c.g, c.b, c.a * a};
}

// --- Painting ----------------------------------------------------------------------------------

// Where a sprite is painted: its rectangle in window pixels, its colour (tint and opacity
// applied) and the pixels per canvas unit, for sizes that scale with the canvas.
struct SpriteBox {
    Vector2 lo, hi;
    Color color;
    float unit = 1;
    // An on-screen control's state, for painters that show it: held down (a pedal, a button),
    // its turn in radians clockwise (a steering wheel, a handlebar), a stick's offset from the
    // middle (-1..1 each way, y down).
    bool pressed = false;
    float turn = 0;
    Vector2 knob;
    float w() const { return hi.x - lo.x; }
    float h() const { return hi.y - lo.y; }
    Vector2 c() const { return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}; }
    float side() const { return std::min(w(), h()); }
    // A point of the square that fits the box, from (-0.5, -0.5) to (0.5, 0.5) of its side.
    Vector2 sq(float x, float y) const { return {c().x + x * side(), c().y + y * side()}; }
    // The box's colour, its opacity times `alpha`.
    PackedColor col(float alpha = 1) const { return Pack(color, alpha); }
};

// What a painter draws with: shapes in window pixels, anti-aliased unless switched off.
// Segment counts are the number of straight pieces a circle or arc is made of.
class SpriteCanvas {
  public:
    virtual ~SpriteCanvas() = default;
    virtual void RectFilled(Vector2 lo, Vector2 hi, PackedColor col, float rounding = 0) = 0;
    virtual void Rect(Vector2 lo, Vector2 hi, PackedColor col, float rounding, float thickness) = 0;
    // Filled, `top`'s colour along the top edge fading to `bottom`'s along the bottom one.
    virtual void VerticalGradient(Vector2 lo, Vector2 hi, PackedColor top, PackedColor bottom) = 0;
    virtual void CircleFilled(Vector2 centre, float radius, PackedColor col, int segments) = 0;
    virtual void Circle(Vector2 centre, float radius, PackedColor col, int segments,
                        float thickness) = 0;
    virtual void Line(Vector2 a, Vector2 b, PackedColor col, float thickness) = 0;
    virtual void TriangleFilled(Vector2 a, Vector2 b, Vector2 c, PackedColor col) = 0;
    // An arc's stroke, from angle `from` to `to` (radians, clockwise on the screen from +x).
    virtual void Arc(Vector2 centre, float radius, float from, float to, int segments,
                     PackedColor col, float thickness) = 0;
    // Later shapes are cut at the rectangle (within any cut already made) until the pop.
    virtual void PushClip(Vector2 lo, Vector2 hi) = 0;
    virtual void PopClip() = 0;
    // Whether filled shapes get anti-aliased fringes; returns the setting before. Shapes that
    // meet edge to edge leave no seams without them.
    virtual bool SetAntiAliasedFill(bool on) = 0;
};

// An arrowhead centred on `c`, `size` long, its tip along `dir` (a unit vector on the screen).
void PaintArrow(SpriteCanvas& canvas, Vector2 c, float size, Vector2 dir, PackedColor col);

// --- The registry ------------------------------------------------------------------------------

using SpritePainter = void (*)(SpriteCanvas& canvas, const SpriteBox& box);

// Registers (or replaces) the painter of `name`.
void RegisterSprite(std::string name, SpritePainter paint);
// The painter of `name`, or null when nobody registered one.
SpritePainter FindSprite(std::string_view name);
bool IsKnownSprite(std::string_view name);

}  // namespace platform
