/*
 * Sends the loop setting from a screen button to the effects by message name. Toggle tells the
 * target, whose panel only remembers the value; copies it spawns later receive "loopEffectControl"
 * when looping is off, so an effect already on display keeps its state.
 */
#include "showcase/effect_loop.h"

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"

using game::EffectLoopControl;
using game::ParticleLoopSwitch;

PATROL_COMPONENT(ParticleLoopSwitch, t) {
    t.handler("Toggle", &ParticleLoopSwitch::Toggle);
}
PATROL_COMPONENT(EffectLoopControl, t) {
    t.handler("loopEffectControl", &EffectLoopControl::loopEffectControl);
}

namespace game {

void ParticleLoopSwitch::Toggle() {
    loop = !loop;
    // The flag and caption change even when there is no target to tell.
    if (platform::GameObject* t = target.get()) t->SendMessage("ParticleLoopStatus", loop);
}

platform::Rect ParticleLoopSwitch::ScreenRect(int width, int height) const {
    const float u = static_cast<float>(height) / 720;
    const platform::Rect safe = platform::SafeArea(width, height);
    // The anchors count row by row, three to a row, so 2 is column 2, row 0. On a 1280 x 720
    // screen that is all safe area, the default rect then lands at x = 1280 - 16 - 200 = 1064, y =
    // 16.
    const int a = static_cast<int>(corner), column = a % 3, row = a / 3;
    const float w = rect.width * u, h = rect.height * u;
    const float x = column == 0   ? safe.x + rect.x * u
                    : column == 1 ? safe.center().x + rect.x * u - w / 2
                                  : safe.xMax() - rect.x * u - w;
    const float y = row == 0   ? safe.y + rect.y * u
                    : row == 1 ? safe.center().y + rect.y * u - h / 2
                               : safe.yMax() - rect.y * u - h;
    return {x, y, w, h};
}

void ParticleLoopSwitch::OnGUI() {
    const platform::Gui& gui = engine().gui();
    if (engine().gui().Button(ScreenRect(gui.screen_width(), gui.screen_height()), Caption()))
        Toggle();
}

void EffectLoopControl::loopEffectControl(bool loop) {
    looping = loop;
    engine().log().write(gameObject().name() + " loop: " + (loop ? "true" : "false"));
}

}  // namespace game
