/*
 * Keeps the process-wide table from sprite name to painter, where a later registration of a name
 * replaces the earlier one, and draws an arrowhead from two triangles.
 */
#include "platform/ui/sprites.h"

#include <cassert>
#include <map>

namespace platform {

namespace {
// Built on the first call, so registering during static initialisation works too; `std::less<>`
// lets a string_view be looked up without making a string.
std::map<std::string, SpritePainter, std::less<>>& painters() {
    static std::map<std::string, SpritePainter, std::less<>> table;
    return table;
}
}  // namespace

void PaintArrow(SpriteCanvas& canvas, Vector2 c, float size, Vector2 dir, PackedColor col) {
    auto at = [&](float f, float s) {
        // f along the direction, s to its right.
        return Vector2{c.x + (dir.x * f - dir.y * s) * size, c.y + (dir.y * f + dir.x * s) * size};
    };
    // At c (0, 0), size 10, dir (1, 0): tip (5.5, 0), right (-4.5, 4), notch (-2, 0), left (-4.5,
    // -4).
    Vector2 tip = at(0.55f, 0), right = at(-0.45f, 0.4f), notch = at(-0.2f, 0),
            left = at(-0.45f, -0.4f);
    canvas.TriangleFilled(tip, right, notch, col);
    canvas.TriangleFilled(tip, notch, left, col);
}

void RegisterSprite(std::string name, SpritePainter paint) {
    assert(paint && "a sprite is registered with its painter");
    painters()[std::move(name)] = paint;
}

SpritePainter FindSprite(std::string_view name) {
    auto it = painters().find(name);
    return it == painters().end() ? nullptr : it->second;
}

bool IsKnownSprite(std::string_view name) {
    return FindSprite(name) != nullptr;
}

}  // namespace platform
