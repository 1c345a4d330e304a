/*
 * Turns SDL events into keys, pointers, taps and axis values for the engine's input service.
 * Handle takes one event at a time: pointer downs, moves, ups and taps go straight to the service,
 * while keys, wheel and drag sums and stick positions are gathered in members. Update then runs
 * once per frame, hands over what was gathered, clears the per-frame parts and returns a record of
 * what it gave. Keyboard keys, controller buttons and the left mouse button share one counted
 * table, so a frame's events have to be handled before its Update.
 */
#include "platform/window/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "platform/services/settings.h"

namespace platform::window {

namespace {

// A pointer that moves less than this between down and up is a tap (window pixels).
constexpr float kTapSlop = 8;

// Reads a number that has to be finite and not negative; a value that is neither gives way to the
// fallback. Zero passes, so a dead zone or a step of 0 can be set.
float setting(const Settings& s, const char* key, float fallback) {
    double v = s.GetDouble(key, fallback);
    return std::isfinite(v) && v >= 0 ? static_cast<float>(v) : fallback;
}

// Scales each axis by its own factor, because window and GUI may differ in shape: (640, 360) by
// (1.5, 2) gives (960, 720).
Vector2 scaled(Vector2 p, Vector2 by) {
    return {p.x * by.x, p.y * by.y};
}

}  // namespace

KeyCode key_code_from_sdl(SDL_Keycode key) {
    // Letters and digits are mapped by their offset from the first one, which needs KeyCode to
    // keep A to Z and Alpha0 to Alpha9 consecutive and in order. SDLK_c lies 2 past SDLK_a, so it
    // becomes A + 2.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (key - SDLK_0));
    switch (key) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        default:
            return KeyCode::None;
    }
}

std::vector<SDL_Keycode> parse_key_list(const std::string& text, std::string* unknown) {
    std::vector<SDL_Keycode> keys;
    std::stringstream ss(text);
    std::string name;
    while (std::getline(ss, name, ',')) {
        // Trims spaces at both ends, so "W, Up" names the same keys as "W,Up". A name of spaces
        // alone becomes empty here and is skipped, as are doubled commas.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) continue;
        SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
        if (k == SDLK_UNKNOWN) {
            // Unknown names are joined with ", " onto whatever the string already holds, so one
            // string can gather the names from several lists.
            if (unknown) *unknown += (unknown->empty() ? "" : ", ") + name;
            continue;
        }
        keys.push_back(k);
    }
    return keys;
}

namespace {

KeyAxes axes_from(const Settings& s) {
    std::string error;
    if (std::optional<KeyAxes> axes = KeyAxes::FromSettings(s, error)) return std::move(*axes);
    std::fprintf(stderr, "window: %s; the default key bindings are used\n", error.c_str());
    // Empty settings yield the built-in bindings. The result is dereferenced without a check, so
    // those bindings must themselves stay valid.
    return *KeyAxes::FromSettings(Settings(), error);
}

}  // namespace

SdlInput::SdlInput(const Settings& s) : axes_(axes_from(s)) {
    // The cap leaves at least 0.05 of travel outside the dead zone, which analog() divides by.
    dead_zone_ = std::min(0.95f, setting(s, "input.dead_zone", 0.2f));
    // Takes the first name in the list that SDL knows, or the fallback if there is none: "Nope,F5"
    // gives F5. Unknown names are dropped without a message here.
    auto one = [&](const char* key, SDL_Keycode fallback) {
        auto keys = parse_key_list(s.Get(key));
        return keys.empty() ? fallback : keys.front();
    };
    overlay_key_ = one("input.keys.overlay", SDLK_F1);
    debug_key_ = one("input.keys.debug_colliders", SDLK_F2);
    wheel_step_ = setting(s, "input.wheel_step", 0.1f);
    drag_step_ = setting(s, "input.drag_step", 0.1f);
}

SdlInput::~SdlInput() {
    for (auto& [id, c] : controllers_)
        SDL_GameControllerClose(c);
}

// Counts holds, so two sources of one key don't cancel each other: with Return and the
// controller's A both down the count is 2, and letting go of one leaves the key held at 1. A
// release without an entry is ignored, as happens when the focus was lost in between. The key
// stays in pressed_ after its release, so a quick press between two frames still reaches the next
// one.
void SdlInput::key(KeyCode k, bool down) {
    if (k == KeyCode::None) return;
    if (down) {
        ++held_[k];
        pressed_.insert(k);
    } else if (auto it = held_.find(k); it != held_.end() && --it->second <= 0) {
        held_.erase(it);
    }
}

// Starts a pointer. Its start is kept in window pixels because the tap distance is measured there,
// while the input service gets GUI coordinates. Pointer 0, the mouse, also counts as the Mouse0
// key.
void SdlInput::press(Input& input, Vector2 p, Vector2 to_gui, int id) {
    pointer_start_[id] = p;
    pointer_last_[id] = p;
    input.PointerDown(id, scaled(p, to_gui));
    if (id == 0) key(KeyCode::Mouse0, true);
}

void SdlInput::release(Input& input, Vector2 p, Vector2 to_gui, int id) {
    auto it = pointer_start_.find(id);
    // A pointer that never went down through press(), such as a click begun on the overlay, gives
    // no up, no tap and no key release.
    if (it == pointer_start_.end()) return;
    Vector2 gp = scaled(p, to_gui);
    input.PointerUp(id, gp);
    // Only the two end points are compared, so a pointer that wanders off and comes back still
    // taps. A move of (3, 4) is 5 pixels long and taps; (6, 8) is 10 and does not.
    if ((p - it->second).magnitude() < kTapSlop) {
        // A click or a tap: the engine hands it to the immediate GUI and then the UI's buttons.
        input.QueueTap(gp);
        taps_.push_back(gp);
    }
    pointer_start_.erase(it);
    pointer_last_.erase(id);
    if (id == 0) key(KeyCode::Mouse0, false);
}

float SdlInput::analog(const std::string& axis) const {
    float v = 0;
    if (axis == "Vertical") {
        // The right trigger drives forward when the stick is idle.
        v = std::fabs(stick_y_) > std::fabs(trigger_right_) ? stick_y_ : trigger_right_;
    } else if (axis == "Horizontal") {
        v = stick_x_;
    } else if (axis == "Brake") {
        v = trigger_left_;
    }
    // Outside the dead zone the remaining travel is stretched back to 0..1 with the sign kept.
    // With a zone of 0.2, 0.6 becomes (0.6 - 0.2) / 0.8 = 0.5. The upper limit also absorbs SDL's
    // lowest axis value, -32768, which divides to slightly beyond -1.
    if (!std::isfinite(v) || std::fabs(v) <= dead_zone_) return 0;
    const float span = 1 - dead_zone_;
    return std::copysign(span > 0 ? std::min(1.0f, (std::fabs(v) - dead_zone_) / span) : 1.0f, v);
}

void SdlInput::Handle(const SDL_Event& e, Input& input, Vector2 to_gui, bool ui_wants_mouse) {
    switch (e.type) {
        case SDL_KEYDOWN:
            // Each repeat would raise the hold count again, and the single key-up could not bring
            // it back to 0.
            if (e.key.repeat) break;
            key(key_code_from_sdl(e.key.keysym.sym), true);
            break;
        case SDL_KEYUP:
            key(key_code_from_sdl(e.key.keysym.sym), false);
            break;
        case SDL_WINDOWEVENT:
            // Keys let go in another window never come back up here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) held_.clear();
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events under this id; they are skipped because the
            // finger events below already cover them.
            if (e.button.which == SDL_TOUCH_MOUSEID || ui_wants_mouse) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                press(input, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                      to_gui, 0);
            break;
        case SDL_MOUSEBUTTONUP:
            // The overlay's claim on the mouse is not looked at here: a press that began in the
            // game has to end even if the button is let go over the overlay, or Mouse0 would stay
            // held.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                release(input, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                        to_gui, 0);
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Vector2 p{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            // The mouse moves as a pointer only between its press and its release; hovering sends
            // nothing.
            if (pointer_start_.count(0)) input.PointerMove(0, scaled(p, to_gui));
            // A drag with any button held turns the orbit camera.
            if (e.motion.state && !ui_wants_mouse)
                drag_ +=
                    Vector2{static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)};
            break;
        }
        case SDL_MOUSEWHEEL:
            if (!ui_wants_mouse)
                wheel_ += static_cast<float>(
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers come in 0..1 of the window; pointer ids are the finger's id + 1 (0 is the
            // mouse).
            SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
            // This size stands in when the event's window can't be found. A finger at x = 0.5 then
            // lands on pixel 640.
            int ww = 1280, wh = 720;
            if (w) SDL_GetWindowSize(w, &ww, &wh);
            Vector2 p{e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)};
            int id = static_cast<int>(e.tfinger.fingerId) + 1;
            if (e.type == SDL_FINGERDOWN) press(input, p, to_gui, id);
            if (e.type == SDL_FINGERMOTION && pointer_start_.count(id))
                input.PointerMove(id, scaled(p, to_gui));
            if (e.type == SDL_FINGERUP) release(input, p, to_gui, id);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                // The added event carries a device index, but later events carry the instance id,
                // so the table is keyed by the latter.
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                if (controllers_.count(id)) {
                    // SDL counts the opens of a controller, so a second open of a known one is
                    // closed again to keep one open per entry.
                    SDL_GameControllerClose(c);
                } else {
                    controllers_[id] = c;
                }
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
                // The controllers share these four values, and one that is unplugged sends no
                // further motion; without the reset a stick held at that moment would keep
                // steering.
                stick_x_ = stick_y_ = trigger_left_ = trigger_right_ = 0;
            }
            break;
        case SDL_CONTROLLERAXISMOTION: {
            float v = static_cast<float>(e.caxis.value) / 32767.0f;
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    stick_x_ = v;
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    stick_y_ = -v;
                    break;  // SDL's y points down
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    trigger_right_ = v;
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    trigger_left_ = v;
                    break;
                default:
                    break;
            }
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
            // Buttons act as the keys they stand for: A taps the focused button (Return), B
            // and Start go back or pause, the pad steers and moves the focus like the arrows.
            // The left trigger brakes.
            SDL_Keycode k = SDLK_UNKNOWN;
            switch (e.cbutton.button) {
                case SDL_CONTROLLER_BUTTON_A:
                    k = SDLK_RETURN;
                    break;
                case SDL_CONTROLLER_BUTTON_B:
                case SDL_CONTROLLER_BUTTON_START:
                    k = SDLK_ESCAPE;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_UP:
                    k = SDLK_UP;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
                    k = SDLK_DOWN;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
                    k = SDLK_LEFT;
                    break;
                case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
                    k = SDLK_RIGHT;
                    break;
                default:
                    break;
            }
            // Goes through the same counted path as the keyboard, so the pad and an arrow key can
            // be held together.
            if (k != SDLK_UNKNOWN) key(key_code_from_sdl(k), down);
            break;
        }
        default:
            break;
    }
}

const FedInput& SdlInput::Update(Input& input, double dt) {
    fed_.keys.clear();
    fed_.axes.clear();
    // Hands over the taps and takes the previous frame's buffer back for reuse. The record that is
    // returned is refilled by the next call, so a caller must copy what it wants to keep.
    fed_.taps.swap(taps_);
    taps_.clear();
    std::set<KeyCode> frame_keys = std::move(pressed_);
    pressed_.clear();
    // Joins the keys still held with those pressed since the last call; being a set, a key that is
    // in both is sent once.
    for (const auto& [k, count] : held_)
        frame_keys.insert(k);
    for (KeyCode k : frame_keys) {
        input.PressNextFrame(k);
        fed_.keys.push_back(k);
    }

    // An axis is written while it moves and once when it comes back to 0, so that other writers
    // (the on-screen controls) keep it when the keys are idle.
    auto write = [&](const std::string& name, float v) {
        float& last = written_[name];
        if (v != 0 || last != 0) {
            input.SetAxis(name, v);
            fed_.axes.emplace_back(name, v);
        }
        last = v;
    };
    // The key axes advance even while a stick overrides them.
    for (auto [name, v] : axes_.Update(frame_keys, dt)) {
        // A pushed stick or trigger wins over the keys.
        if (float a = analog(name); a != 0) v = a;
        write(name, v);
    }
    // Wheel and drag are sums since the last call. Two notches at a step of 0.1 write 0.2, the
    // next idle frame writes 0, and further idle frames write nothing.
    write("Mouse ScrollWheel", wheel_ * wheel_step_);
    write("Mouse X", drag_.x * drag_step_);
    write("Mouse Y", drag_.y * drag_step_);
    wheel_ = 0;
    drag_ = {};
    return fed_;
}

}  // namespace platform::window
