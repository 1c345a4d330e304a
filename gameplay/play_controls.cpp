/*
 * Decides once per late update whether the on-screen controls can be used, by combining tests on
 * panels, vehicles and the drawn camera. The result reaches the canvas groups only when it differs
 * from the last one applied. An end panel also switches driving off, and nothing here switches it
 * back on.
 */
#include "gameplay/play_controls.h"

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/ui/ui.h"
#include "platform/world/camera.h"
#include "platform/world/vehicle.h"

namespace game {

PATROL_COMPONENT(PlayControls, t) {}

// Empty references are skipped, and an object under an inactive parent does not count as up.
bool PlayControls::AnyUp(const std::vector<ObjectRef>& objects) {
    for (const ObjectRef& o : objects)
        if (const platform::GameObject* g = o.get(); g && g->activeInHierarchy()) return true;
    return false;
}

// One held vehicle is enough, even if another active one can be driven; inactive vehicles have no
// say.
bool PlayControls::VehicleHeld() const {
    for (const ObjectRef& o : vehicles) {
        const platform::GameObject* g = o.get();
        if (!g || !g->activeInHierarchy()) continue;
        if (const auto* v = g->GetComponent<platform::VehicleController>(); v && !v->drivingEnabled)
            return true;
        if (const auto* rb = g->GetComponent<platform::Rigidbody>(); rb && rb->isKinematic)
            return true;
    }
    return false;
}

bool PlayControls::CutsceneShown() const {
    // Without this, an empty list would make any drawn camera a cutscene and keep the controls
    // hidden.
    if (cameras.empty()) return false;
    const platform::Camera* drawn = platform::Camera::drawn();
    if (!drawn) return false;
    for (const ObjectRef& o : cameras)
        if (o.get() == &drawn->gameObject()) return false;
    return true;
}

void PlayControls::Show(bool on) {
    for (const ObjectRef& o : controls) {
        platform::GameObject* g = o.get();
        if (!g) continue;
        auto* group = g->GetComponent<platform::CanvasGroup>();
        if (!group) group = g->AddComponent<platform::CanvasGroup>();
        group->alpha = on ? 1.0f : 0.0f;
        group->interactable = on;
        group->blocksRaycasts = on;
    }
}

void PlayControls::LateUpdate() {
    const bool ended = AnyUp(endPanels);
    // Repeats on each update while the panel is up, so driving enabled elsewhere meanwhile is
    // switched off again.
    if (ended) {
        // The level is over: the player's vehicle stops where it is and drives no more.
        for (const ObjectRef& o : vehicles)
            if (platform::GameObject* g = o.get(); g && g->activeInHierarchy())
                if (auto* v = g->GetComponent<platform::VehicleController>())
                    v->drivingEnabled = false;
    }
    const bool hide = ended || AnyUp(panels) || VehicleHeld() || CutsceneShown();
    // `hidden_` starts false, so without `applied_` a first result of "shown" would leave the
    // groups as the scene set them.
    if (hide != hidden_ || !applied_) {
        Show(!hide);
        hidden_ = hide;
        applied_ = true;
    }
}

void PlayControls::Lint(std::vector<std::string>& problems) const {
    auto each = [&](const std::vector<ObjectRef>& list, const char* field) {
        if (list.empty()) problems.push_back(std::string(field) + " is empty");
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i])
                problems.push_back(std::string(field) + " entry " + std::to_string(i) +
                                   " is not set");
    };
    each(controls, "controls");
    each(panels, "panels");
    each(endPanels, "endPanels");
    each(vehicles, "vehicles");
    each(cameras, "cameras");
}

}  // namespace game
