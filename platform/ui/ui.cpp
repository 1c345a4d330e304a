/*
 * Lists the scene's canvases and carries out button clicks. Click finds each bound handler by
 * component type name and handler name at the moment of the click, so a wrong binding shows up
 * only as a log line, and the remaining bindings still run.
 */
#include "platform/ui/ui.h"

#include "platform/scene_io/register.h"
#include "platform/services/audio.h"
#include "platform/services/log.h"

namespace platform {

PATROL_COMPONENT(Canvas, t) {}
PATROL_COMPONENT(CanvasGroup, t) {}
PATROL_COMPONENT(Text, t) {}
PATROL_COMPONENT(Image, t) {}
PATROL_COMPONENT(RawImage, t) {}
PATROL_COMPONENT(Button, t) {}

std::vector<Canvas*> Canvas::all() {
    std::vector<Canvas*> out;
    for (GameObject* o : platform::engine().all_objects())
        for (Canvas* c : o->GetComponents<Canvas>())
            out.push_back(c);
    return out;
}

bool Button::Click() {
    // A refused click runs no handler and makes no sound.
    if (!isActiveAndEnabled() || !interactable) return false;
    // The bindings are copied: a handler may load a scene or destroy this button.
    auto bindings = onClick;
    auto listeners = listeners_;
    Engine& e = engine();
    // Compared again after all handlers and listeners, to tell whether one of them played
    // something.
    const int plays_before = e.audio().plays();
    for (const ButtonBinding& b : bindings) {
        GameObject* target = b.target.get();
        if (!target) {
            e.log().write("Button " + gameObject().name() + ": the target of " + b.handler +
                          " is missing");
            continue;
        }
        bool called = false;
        // The first component with both the type name and the handler takes the call. Leaving the
        // loop at once also means the component list is not walked further after a handler that
        // may have changed it.
        for (auto& c : target->components()) {
            if (c->type().name != b.component) continue;
            if (const TypeInfo::Handler* h = c->type().handler(b.handler)) {
                (*h)(*c, b.arg);
                called = true;
                break;
            }
        }
        if (!called)
            e.log().write("Button " + gameObject().name() + ": " + b.component + "." + b.handler +
                          " not found on " + target->name());
    }
    for (auto& l : listeners)
        l();
    // A click sounds, unless a handler played a sound of its own (a menu's click source).
    if (e.audio().plays() == plays_before) e.audio().PlayOneShot(kClickClip);
    return true;
}

}  // namespace platform
