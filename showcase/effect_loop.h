#pragma once
// The two ends of the effect showcase's loop setting: the switch on screen, and the component on
// each effect that turns its looping on or off.

#include <string>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace game {

// An on-screen toggle button; each click flips `loop` and sends "ParticleLoopStatus" with the
// new value to `target` (the object carrying the effect panel).
class ParticleLoopSwitch : public platform::Component {
  public:
    platform::Ref<platform::GameObject> target;
    bool loop = true;
    platform::Rect rect{1100, 20, 160, 30};

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("loop", loop);
        v("rect", rect);
    }

    // The caption for the current state.
    std::string Caption() const { return loop ? "Loop: On" : "Loop: Off"; }
    void Toggle();
    void OnGUI() override;
};

// On an effect template: answers "loopEffectControl" by setting whether its particles loop and
// logs "<object> loop: true|false".
class EffectLoopControl : public platform::Component {
  public:
    bool looping = true;

    template <class V>
    void fields(V& v) {
        v("looping", looping);
    }

    void loopEffectControl(bool loop);
};

}  // namespace game
