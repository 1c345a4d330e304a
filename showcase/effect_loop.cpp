/*
 * Toggle flips the switch's flag and messages the new value to its target, while loopEffectControl
 * stores the value it receives and logs it.
 */
#include "showcase/effect_loop.h"

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"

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
    // Flipped before the send, so the target receives the new state; with no target only the
    // caption changes.
    loop = !loop;
    if (platform::GameObject* t = target.get()) t->SendMessage("ParticleLoopStatus", loop);
}

void ParticleLoopSwitch::OnGUI() {
    if (engine().gui().Button(rect, Caption())) Toggle();
}

void EffectLoopControl::loopEffectControl(bool loop) {
    looping = loop;
    engine().log().write(gameObject().name() + " loop: " + (loop ? "true" : "false"));
}

}  // namespace game
