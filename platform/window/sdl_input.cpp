#include "platform/window/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/gui/gui.h"
#include "platform/services/settings.h"

namespace platform::window {

namespace {

// A pointer that moves less than this between down and up is a tap (window pixels).
constexpr float kTapSlop = 8;

bool any_held(const std::vector<SDL_Keycode>& keys, const std::set<SDL_Keycode>& held) {
    for (SDL_Keycode k : keys)
        if (held.count(k)) return true;
    return false;
}

float setting(const Settings& s, const char* key, float fallback) {
    double v = s.GetDouble(key, fallback);
    return std::isfinite(v) && v >= 0 ? static_cast<float>(v) : fallback;
}

Vector2 scaled(Vector2 p, Vector2 by) {
    return {p.x * by.x, p.y * by.y};
}

}  // namespace

KeyCode key_code_from_sdl(SDL_Keycode key) {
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
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) continue;
        SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
        if (k == SDLK_UNKNOWN) {
            if (unknown) *unknown += (unknown->empty() ? "" : ", ") + name;
            continue;
        }
        keys.push_back(k);
    }
    return keys;
}

SdlInput::SdlInput(const Settings& s) {
    AxisSmoothing smoothing;
    smoothing.sensitivity = setting(s, "input.sensitivity", 3);
    smoothing.gravity = setting(s, "input.gravity", 3);
    smoothing.dead_zone = std::min(0.95f, setting(s, "input.dead_zone", 0.2f));
    vertical_ = horizontal_ = brake_axis_ = SmoothAxis(smoothing);
    up_ = parse_key_list(s.Get("input.keys.vertical_up", "W,Up"));
    down_ = parse_key_list(s.Get("input.keys.vertical_down", "S,Down"));
    right_ = parse_key_list(s.Get("input.keys.horizontal_right", "D,Right"));
    left_ = parse_key_list(s.Get("input.keys.horizontal_left", "A,Left"));
    brake_ = parse_key_list(s.Get("input.keys.brake", "Space"));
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

void SdlInput::key(KeyCode k, bool down) {
    if (k == KeyCode::None) return;
    (down ? went_down_ : went_up_).insert(k);
}

void SdlInput::press(Input& input, Vector2 p, Vector2 to_gui, int id) {
    pointer_start_[id] = p;
    pointer_last_[id] = p;
    input.PointerDown(id, scaled(p, to_gui));
    if (id == 0) key(KeyCode::Mouse0, true);
}

void SdlInput::release(Input& input, Gui& gui, Vector2 p, Vector2 to_gui, int id) {
    auto it = pointer_start_.find(id);
    if (it == pointer_start_.end()) return;
    Vector2 gp = scaled(p, to_gui);
    input.PointerUp(id, gp);
    if ((p - it->second).magnitude() < kTapSlop) {
        // A click or a tap: the retained UI reads the tap, the immediate GUI the click.
        input.QueueTap(gp);
        gui.ClickAt(gp);
    }
    pointer_start_.erase(it);
    pointer_last_.erase(id);
    if (id == 0) key(KeyCode::Mouse0, false);
}

void SdlInput::Handle(const SDL_Event& e, Input& input, Gui& gui, Vector2 to_gui,
                      bool ui_wants_mouse) {
    switch (e.type) {
        case SDL_KEYDOWN:
            if (e.key.repeat) break;
            held_.insert(e.key.keysym.sym);
            key(key_code_from_sdl(e.key.keysym.sym), true);
            break;
        case SDL_KEYUP:
            held_.erase(e.key.keysym.sym);
            key(key_code_from_sdl(e.key.keysym.sym), false);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.which == SDL_TOUCH_MOUSEID || ui_wants_mouse) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                press(input, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)},
                      to_gui, 0);
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT)
                release(input, gui,
                        {static_cast<float>(e.button.x), static_cast<float>(e.button.y)}, to_gui,
                        0);
            break;
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            Vector2 p{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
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
            int ww = 1280, wh = 720;
            if (w) SDL_GetWindowSize(w, &ww, &wh);
            Vector2 p{e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)};
            int id = static_cast<int>(e.tfinger.fingerId) + 1;
            if (e.type == SDL_FINGERDOWN) press(input, p, to_gui, id);
            if (e.type == SDL_FINGERMOTION && pointer_start_.count(id))
                input.PointerMove(id, scaled(p, to_gui));
            if (e.type == SDL_FINGERUP) release(input, gui, p, to_gui, id);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                if (controllers_.count(id)) {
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
            if (k == SDLK_UNKNOWN) break;
            if (down) {
                held_.insert(k);
            } else {
                held_.erase(k);
            }
            key(key_code_from_sdl(k), down);
            break;
        }
        default:
            break;
    }
}

void SdlInput::Update(Input& input, double dt) {
    // Keys: a key that went down and up since the last frame is a press of one frame.
    for (KeyCode k : went_down_) {
        if (went_up_.count(k)) {
            input.PressNextFrame(k);
        } else {
            input.Hold(k);
        }
    }
    for (KeyCode k : went_up_)
        if (!went_down_.count(k)) input.Release(k);
    went_down_.clear();
    went_up_.clear();

    auto digital = [&](const std::vector<SDL_Keycode>& plus,
                       const std::vector<SDL_Keycode>& minus) {
        return (any_held(plus, held_) ? 1.0f : 0.0f) - (any_held(minus, held_) ? 1.0f : 0.0f);
    };
    float fdt = static_cast<float>(dt);
    // The right trigger drives forward when the stick is idle.
    float throttle = std::fabs(stick_y_) > std::fabs(trigger_right_) ? stick_y_ : trigger_right_;
    float values[5] = {
        vertical_.Update(digital(up_, down_), throttle, fdt),
        horizontal_.Update(digital(right_, left_), stick_x_, fdt),
        brake_axis_.Update(any_held(brake_, held_) ? 1.0f : 0.0f, trigger_left_, fdt),
        wheel_ * wheel_step_,
        0,
    };
    const char* names[5] = {"Vertical", "Horizontal", "Brake", "Mouse ScrollWheel", nullptr};
    // An axis is written while it moves and once when it comes back to 0, so that other writers
    // (the on-screen controls) keep it when the keys are idle.
    auto write = [&](const char* name, float v) {
        float& last = written_[name];
        if (v != 0 || last != 0) input.SetAxis(name, v);
        last = v;
    };
    for (int i = 0; i < 4; ++i)
        write(names[i], values[i]);
    write("Mouse X", drag_.x * drag_step_);
    write("Mouse Y", drag_.y * drag_step_);
    wheel_ = 0;
    drag_ = {};
}

}  // namespace platform::window
