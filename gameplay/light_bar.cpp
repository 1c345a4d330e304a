/*
 * Derives both halves' colours afresh each frame from game time alone, so no timer state is kept.
 */
#include "gameplay/light_bar.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(LightBar, t) {}

bool LightBar::Swapped(double t) const {
    // The negated test also catches a NaN interval before the division.
    if (!(interval > 0)) return false;
    // With 0.25, time 0.3 gives 1, odd, so swapped; 0.6 gives 2, not swapped.
    return static_cast<long long>(std::floor(t / interval)) % 2 != 0;
}

void LightBar::Update() {
    bool swapped = Swapped(engine().time());
    if (platform::Material* m = left.get()) m->color = swapped ? second : first;
    if (platform::Material* m = right.get()) m->color = swapped ? first : second;
}

void LightBar::Lint(std::vector<std::string>& problems) const {
    if (!left) problems.push_back("left is not set");
    if (!right) problems.push_back("right is not set");
    if (!(interval > 0)) problems.push_back("interval must be above 0");
}

}  // namespace game
