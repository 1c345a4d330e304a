/*
 * Makes a call that the scene stores as text: the component name is matched against the components
 * on the target, then the handler name is looked up in that type and invoked with the stored
 * argument. OnTriggerEnter adds the tag test and the follow-up switching around Fire. Fire is
 * itself a registered handler, so a scene binding can make the call without either.
 */
#include "gameplay/trigger_action.h"

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(TriggerAction, t) {
    t.handler("Fire", &TriggerAction::Fire);
}

void TriggerAction::OnTriggerEnter(platform::Collider& other) {
    if (!other.gameObject().CompareTag(triggerTag)) return;
    // Fire reports no result, so the objectives in next and switchOff are handled even when the
    // call could not be made.
    Fire();
    for (auto& obj : next)
        if (obj) obj->SetActive(true);
    if (switchOff) gameObject().SetActive(false);
}

void TriggerAction::Fire() {
    platform::GameObject* obj = target.get();
    if (!obj) {
        platform::log("TriggerAction " + gameObject().name() + ": the target of " + handler +
                      " is missing");
        return;
    }
    // The first match ends the search: with two components of the named type on the target, only
    // the earlier one is called.
    for (auto& c : obj->components()) {
        if (c->type().name != component) continue;
        if (const platform::TypeInfo::Handler* h = c->type().handler(handler)) {
            (*h)(*c, arg);
            return;
        }
    }
    platform::log("TriggerAction " + gameObject().name() + ": " + component + "." + handler +
                  " not found on " + obj->name());
}

void TriggerAction::Lint(std::vector<std::string>& problems) const {
    bool has_volume = false;
    for (auto* c : gameObject().GetComponents<platform::Collider>())
        if (c->isTrigger) has_volume = true;
    if (!has_volume) problems.push_back("no trigger collider on this object: it never fires");
    if (triggerTag.empty()) problems.push_back("triggerTag is empty");
    for (size_t i = 0; i < next.size(); ++i)
        if (!next[i]) problems.push_back("next[" + std::to_string(i) + "] is not set");
    platform::GameObject* obj = target.get();
    if (!obj) {
        problems.push_back("target is not set");
        return;
    }
    // Asking the registry first tells a misspelt type name from a known type that the target
    // merely lacks.
    const platform::TypeInfo* type = platform::registry().find(component);
    if (!type) {
        problems.push_back("component '" + component + "' is not a known component type");
        return;
    }
    if (!type->handler(handler)) {
        problems.push_back(component + " has no handler '" + handler + "'");
        return;
    }
    bool present = false;
    for (auto& c : obj->components())
        if (c->type().name == component) present = true;
    if (!present)
        problems.push_back("target " + obj->name() + " has no " + component + " component");
}

}  // namespace game
