/*
 * Holds the working parts of canvases, images and buttons, plus the arithmetic that places a
 * picture in a box. A click passes its state checks, runs the bound handlers and then the
 * listeners, and only at the end decides whether to play the shared tap clip. A button adds its
 * shortcut keys to the engine's UiTaps when enabled and takes the same keys off when disabled, so
 * the two calls have to balance.
 */
#include "platform/ui/ui.h"

#include <algorithm>

#include "platform/scene_io/register.h"
#include "platform/services/audio.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"
#include "platform/ui/sprites.h"

namespace platform {

PATROL_COMPONENT(RectTransform, t) {}
PATROL_COMPONENT(CanvasScaler, t) {}
PATROL_COMPONENT(Canvas, t) {}
PATROL_COMPONENT(CanvasGroup, t) {}
PATROL_COMPONENT(ModalPanel, t) {}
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

namespace {
// A switched-off canvas draws nothing, so nothing under it can be tapped.
bool under_disabled_canvas(const GameObject& obj) {
    // Starts at the object itself and climbs to the root; one disabled canvas anywhere on the way
    // is enough.
    for (const Transform* t = &obj.transform(); t; t = t->parent()) {
        for (const Canvas* c : t->gameObject().GetComponents<Canvas>())
            if (!c->enabled()) return true;
    }
    return false;
}
}  // namespace

void Image::Lint(std::vector<std::string>& problems) const {
    if (!sprite.empty() && !IsKnownSprite(sprite))
        problems.push_back("sprite '" + sprite +
                           "' is not a known sprite (it draws as a plain rectangle)");
}

namespace {
// One name shared by all buttons. Being local to the function, it is built on first use, whatever
// the order of static initialisation.
std::string& tap_clip() {
    static std::string name;
    return name;
}
}  // namespace

void Button::SetTapClip(std::string name) {
    tap_clip() = std::move(name);
}

const std::string& Button::TapClip() {
    return tap_clip();
}

void Canvas::Awake() {
    UiTaps::of(engine());
}

void Button::OnEnable() {
    // The copy is what gets counted, so editing keys while the button is live cannot make
    // OnDisable subtract keys that were never added.
    live_keys_ = keys;
    if (!live_keys_.empty()) UiTaps::of(engine()).count_shortcuts(live_keys_, 1);
}

void Button::OnDisable() {
    if (!live_keys_.empty()) UiTaps::of(engine()).count_shortcuts(live_keys_, -1);
    // Emptied so that a second OnDisable in a row subtracts nothing.
    live_keys_.clear();
}

bool Button::Click() {
    if (!isActiveAndEnabled() || !interactable) return false;
    if (under_disabled_canvas(gameObject())) return false;
    // The bindings are copied: a handler may load a scene or destroy this button.
    auto bindings = onClick;
    auto listeners = listeners_;
    Engine& e = engine();
    // Compared again after the handlers and listeners have run; a changed count means one of them
    // made a sound.
    const int plays_before = e.audio().plays();
    for (const ButtonBinding& b : bindings) {
        GameObject* target = b.target.get();
        // A missing target is logged and skipped. The other bindings still run, and the click
        // still counts as taken.
        if (!target) {
            e.log().write("Button " + gameObject().name() + ": the target of " + b.handler +
                          " is missing");
            continue;
        }
        bool called = false;
        // The first component of the named type that has the handler takes the call. Leaving the
        // loop straight after it also means the component list is not walked further once a
        // handler has run.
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
    if (e.audio().plays() == plays_before) e.audio().PlayOneShot(TapClip());
    return true;
}

std::optional<AspectPlacement> PlacePicture(Rect box, int width, int height, AspectMode mode) {
    if (width <= 0 || height <= 0) return std::nullopt;
    AspectPlacement out{box, {0, 0, 1, 1}};
    // An empty box returns here with the whole picture, before the Fill branch could divide by a
    // scale of zero.
    if (mode == AspectMode::Stretch || box.width <= 0 || box.height <= 0) return out;
    const float sx = box.width / static_cast<float>(width),
                sy = box.height / static_cast<float>(height);
    if (mode == AspectMode::Fit) {
        // The smaller scale keeps both sides inside: a 200 x 100 picture in a 100 x 100 box gets
        // 0.5, so it is drawn 100 x 50, 25 down from the top.
        const float s = std::min(sx, sy);
        const float w = static_cast<float>(width) * s, h = static_cast<float>(height) * s;
        out.box = {box.x + (box.width - w) / 2, box.y + (box.height - h) / 2, w, h};
    } else {
        // The share of the picture the box shows on each side, centred.
        const float s = std::max(sx, sy);
        // With the larger scale, the same picture and box give s = 1, u = 0.5 and v = 1, so the
        // middle half of the width shows, starting at 0.25.
        const float u = box.width / (static_cast<float>(width) * s);
        const float v = box.height / (static_cast<float>(height) * s);
        out.uv = {(1 - u) / 2, (1 - v) / 2, u, v};
    }
    return out;
}

}  // namespace platform
