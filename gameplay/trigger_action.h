#pragma once
// TriggerAction: binds a trigger volume to a handler in the scene. When an object with the given
// tag enters the volume, the bound handler (for example MissionAI.MissionDone on the director's
// object) is called, the next objectives (if any) are switched on, and the volume's object
// switches itself off if asked to.

#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/core/value.h"

namespace game {

class TriggerAction : public platform::Component {
  public:
    std::string triggerTag = "Player";           // tag of the objects that set it off
    platform::Ref<platform::GameObject> target;  // the object that carries the handler
    std::string component;                       // component type on `target`, e.g. "MissionAI"
    std::string handler;                         // registered handler, e.g. "MissionDone"
    platform::Value arg;                         // at most one argument, as for a button
    bool switchOff = false;                      // deactivate this object after the call
    std::vector<platform::Ref<platform::GameObject>> next;  // switched on after the call

    template <class V>
    void fields(V& v) {
        v("triggerTag", triggerTag);
        v("target", target);
        v("component", component);
        v("handler", handler);
        v("arg", arg);
        v("switchOff", switchOff);
        v("next", next);
    }

    void OnTriggerEnter(platform::Collider& other) override;
    void Lint(std::vector<std::string>& problems) const override;

    // Calls the bound handler now; a missing target or handler is written to the debug log.
    void Fire();
};

}  // namespace game
