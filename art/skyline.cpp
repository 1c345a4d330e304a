// The menus' backgrounds: a sky with the town's skyline along its foot, a row of buildings with
// rows of windows, the pavement and the road. Each menu has its own skyline, picked by a seed.

#include <cstdint>

#include "platform/ui/sprites.h"

namespace game {

namespace {

using platform::Color;
using platform::Hex;
using platform::Pack;
using platform::SpriteBox;
using platform::SpriteCanvas;

// Paints from back to front: sky, buildings, pavement, road, lane dashes. Sizes are shares of the
// box's height, so a wider box gets more buildings, not broader ones.
void town_background(SpriteCanvas& canvas, const SpriteBox& b, int seed) {
    Color top = b.color * Hex(0x9CCBEB), low = b.color * Hex(0xDCEEF8);
    canvas.VerticalGradient(b.lo, b.hi, Pack(top), Pack(low));
    static constexpr int kBuildings[] = {0xE8C9A0, 0xD98E73, 0xC7D3DD,
                                         0xF0E6D2, 0xA9B7C6, 0xE3B35B};
    float ground = b.lo.y + b.h() * 0.82f;
    float x = b.lo.x;
    // The generator starts from the seed alone, so a seed gives the same skyline at each painting.
    // Unsigned arithmetic wraps by definition.
    uint32_t r = 2166136261u ^ static_cast<uint32_t>(seed);
    auto next = [&] {
        r = r * 1664525u + 1013904223u;
        return static_cast<float>((r >> 8) & 0xFFFF) / 65535.0f;
    };
    while (x < b.hi.x) {
        // The draws come in the order width, height, colour; changing it changes every skyline.
        float bw = b.h() * (0.07f + 0.08f * next());
        float bh = b.h() * (0.08f + 0.22f * next());
        // next() can return exactly 1, and 5.99 keeps the index at 5, the last colour.
        Color wall = b.color * Hex(kBuildings[static_cast<int>(next() * 5.99f)]);
        canvas.RectFilled({x, ground - bh}, {x + bw, ground}, Pack(wall));
        // Rows of windows.
        Color glass = b.color * Hex(0x5E7A94);
        // The lowest building, 0.08 of the height, fits one row: a second would end 0.0065 above
        // the ground, inside the 0.0105 kept free.
        float step = b.h() * 0.035f;
        for (float wy = ground - bh + step * 0.6f; wy + step * 0.5f < ground - step * 0.3f;
             wy += step)
            for (float wx = x + step * 0.4f; wx + step * 0.45f < x + bw - step * 0.2f;
                 wx += step * 0.8f)
                canvas.RectFilled({wx, wy}, {wx + step * 0.4f, wy + step * 0.5f}, Pack(glass));
        x += bw + b.h() * 0.01f;
    }
    Color pavement = b.color * Hex(0xD8D2C4), road = b.color * Hex(0x4A4E55);
    canvas.RectFilled({b.lo.x, ground}, {b.hi.x, ground + b.h() * 0.03f}, Pack(pavement));
    canvas.RectFilled({b.lo.x, ground + b.h() * 0.03f}, b.hi, Pack(road));
    // The middle of the road: it runs from 0.85 of the height to the foot, so the dashes lie at
    // 0.925.
    float mid = ground + b.h() * 0.03f + (b.hi.y - ground - b.h() * 0.03f) / 2;
    for (float lx = b.lo.x + b.h() * 0.02f; lx < b.hi.x; lx += b.h() * 0.12f)
        canvas.RectFilled({lx, mid - b.h() * 0.004f}, {lx + b.h() * 0.06f, mid + b.h() * 0.004f},
                          Pack(b.color * Hex(0xF2F2F2)));
}

const bool registered = [] {
    platform::RegisterSprite("menu_background",
                             [](SpriteCanvas& c, const SpriteBox& b) { town_background(c, b, 1); });
    platform::RegisterSprite("level_select_background",
                             [](SpriteCanvas& c, const SpriteBox& b) { town_background(c, b, 7); });
    return true;
}();

}  // namespace

}  // namespace game
