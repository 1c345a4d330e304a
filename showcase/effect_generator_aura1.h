#pragma once
// The effect showcase's control panel: a floor-brightness slider and a scrolling column of
// buttons, one per effect; a click replaces the effect on display at "Eff_Point" with a fresh
// copy of the chosen one.

#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/render/render.h"

namespace game {

class EffectGenerator_Aura1 : public platform::Component {
  public:
    float hSliderValue = 0.5f;                      // floor brightness, 0 to 1
    platform::Ref<platform::Material> FloorMat;     // shared: every object using it changes
    platform::Ref<platform::GameObject> Eff_Point;  // found by name when created
    std::vector<platform::Ref<platform::GameObject>> Effect_List;  // templates, in button order
    platform::Vector2 scrollViewVector;
    platform::Rect scrollViewRect{0, 20, 170, 500};
    platform::Rect scrollViewAllRect{40, 70, 100, 1000};
    bool LoopStatus = true;  // whether effects spawned from now on keep looping

    template <class V>
    void fields(V& v) {
        v("hSliderValue", hSliderValue);
        v("FloorMat", FloorMat);
        v("Effect_List", Effect_List);
        v("LoopStatus", LoopStatus);
    }

    // The loop switch's message.
    void ParticleLoopStatus(bool status) { LoopStatus = status; }

    void Awake() override;
    void Update() override;
    void OnGUI() override;

    // The panel in canvas units of `unit` screen pixels (the screen's height over 720), placed
    // from the safe area's top-left corner: the scroll view of effect buttons, the slider to its
    // right with its label below. Every control is 48 units high, so that a finger finds it.
    static platform::Rect ScrollRect(platform::Rect safe, float unit) {
        return {safe.x + 16 * unit, safe.y + 16 * unit, 232 * unit,
                std::min(500 * unit, safe.height - 32 * unit)};
    }
    static platform::Rect SliderRect(platform::Rect safe, float unit) {
        const platform::Rect scroll = ScrollRect(safe, unit);
        return {scroll.xMax() + 24 * unit, scroll.y, 240 * unit, 48 * unit};
    }
    // Button rectangle of entry i, in the scroll view's content coordinates.
    static platform::Rect EffectButtonRect(int i, float unit) {
        return {16 * unit, (16 + 56 * static_cast<float>(i)) * unit, 200 * unit, 48 * unit};
    }

  private:
    void Spawn(platform::GameObject& effect);
};

}  // namespace game
