#pragma once
// The two ends of the effect showcase's loop setting: the switch on screen, and the component on
// each effect that turns its looping on or off.

#include <string>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace game {

// An on-screen toggle button; each click flips `loop` and sends "ParticleLoopStatus" with the
// new value to `target` (the object carrying the effect panel). Its `rect` is in canvas units
// (the screen's height over 720 pixels), measured from the `corner` of the safe area it names:
// from the top right, x is its distance from the right edge.
class ParticleLoopSwitch : public platform::Component {
  public:
    platform::Ref<platform::GameObject> target;
    bool loop = true;
    platform::Rect rect{16, 16, 200, 48};
    platform::TextAnchor corner = platform::TextAnchor::UpperRight;

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("loop", loop);
        v("rect", rect);
        v("corner", corner);
    }
    // Its rectangle on a `width` x `height` screen.
    platform::Rect ScreenRect(int width, int height) const;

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
