#pragma once
// LightBar: a police car's flashing light bar. Its two halves' materials swap red and blue every
// `interval` seconds of game time (so the bar flashes twice a second by default and stands still
// while the game is frozen).

#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {
class Material;
}  // namespace platform

namespace game {

class LightBar : public platform::Component {
  public:
    platform::Ref<platform::Material> left;             // the left half's material
    platform::Ref<platform::Material> right;            // the right half's material
    platform::Color first{0.898f, 0.224f, 0.208f, 1};   // #E53935
    platform::Color second{0.118f, 0.388f, 0.839f, 1};  // #1E63D6
    float interval = 0.25f;                             // seconds between swaps

    template <class V>
    void fields(V& v) {
        v("left", left);
        v("right", right);
        v("first", first);
        v("second", second);
        v("interval", interval);
    }

    void Update() override;
    void Lint(std::vector<std::string>& problems) const override;

    // Whether the halves are swapped at game time `t`.
    bool Swapped(double t) const;
};

}  // namespace game
