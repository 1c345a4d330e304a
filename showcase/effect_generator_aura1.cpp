#include "showcase/effect_generator_aura1.h"

#include <cmath>
#include <string>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"

using game::EffectGenerator_Aura1;

PATROL_COMPONENT(EffectGenerator_Aura1, t) {
    t.handler("ParticleLoopStatus", &EffectGenerator_Aura1::ParticleLoopStatus);
}

namespace game {

namespace {
// An object by name that is active in the scene, found even while the scene is still being
// activated root by root (so its place in the scene file does not matter).
platform::GameObject* find_active_by_name(platform::Engine& e, const char* name) {
    platform::GameObject* obj = e.FindAny(name);
    for (platform::Transform* t = obj ? &obj->transform() : nullptr; t; t = t->parent())
        if (!t->gameObject().activeSelf()) return nullptr;
    return obj;
}
}  // namespace

void EffectGenerator_Aura1::Awake() {
    Eff_Point = find_active_by_name(engine(), "Eff_Point");
}

void EffectGenerator_Aura1::Update() {
    platform::Material* floor = FloorMat.get();
    if (!floor) return;
    const float v = hSliderValue;
    floor->color = platform::Color(v, v, v, 1);
}

void EffectGenerator_Aura1::OnGUI() {
    platform::Gui& gui = engine().gui();
    const float unit = static_cast<float>(gui.screen_height()) / 720;
    const platform::Rect safe = platform::SafeArea(gui.screen_width(), gui.screen_height());
    const platform::Rect slider = SliderRect(safe, unit);
    hSliderValue = gui.HorizontalSlider(slider, hSliderValue, 0.0f, 1.0f);
    platform::GuiStyle label;
    label.textColor = platform::Color::black();
    label.fontSize = static_cast<int>(std::lround(20 * unit));
    gui.Label({slider.x, slider.yMax() + 4 * unit, 320 * unit, 28 * unit},
              "FloorBrightness: " + platform::format_number(hSliderValue), &label);
    // By index to the count of the pass's start: a click spawns objects but never edits the list.
    const size_t count = Effect_List.size();
    scrollViewRect = ScrollRect(safe, unit);
    scrollViewAllRect = {0, 0, scrollViewRect.width, (16 + 56 * static_cast<float>(count)) * unit};
    scrollViewVector = gui.BeginScrollView(scrollViewRect, scrollViewVector, scrollViewAllRect);
    for (size_t i = 0; i < count; ++i) {
        platform::GameObject* effect = Effect_List[i].get();
        if (!effect) continue;
        if (gui.Button(EffectButtonRect(static_cast<int>(i), unit), effect->name())) Spawn(*effect);
    }
    gui.EndScrollView();
}

void EffectGenerator_Aura1::Spawn(platform::GameObject& effect) {
    platform::GameObject* point = Eff_Point.get();
    if (!point) return;
    platform::Engine& e = engine();
    // The removals take effect at the end of the frame; the new copy joins the spawn point only
    // afterwards in this call, so it is not among them.
    const platform::Transform::Children previous = point->transform().children();
    for (platform::Transform* child : previous)
        e.Destroy(&child->gameObject());
    platform::GameObject* copy =
        e.Instantiate(effect, point->transform().position(), platform::Quaternion::identity());
    if (!copy) return;
    if (!LoopStatus) copy->SendMessage("loopEffectControl", false);
    copy->transform().set_rotation(platform::Quaternion::Euler(0, 0, 0));
    copy->transform().SetParent(&point->transform());
}

}  // namespace game
