/*
 * Turns SDL events into calls on the input service and remembers what is down at the moment.
 * Handle() takes one event at a time: keyboard keys and controller buttons become key codes that
 * pass through key(), the mouse and fingers become numbered pointers, and the wheel and controller
 * axes are queued as values. The sets and maps of held keys, touching fingers and open controllers
 * carry over between calls, so that a press is matched with its release, including when focus goes
 * or a controller is unplugged.
 */
#include "platform/window/sdl_input.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/services/settings.h"

namespace platform::window {

// Letters and digits go by their offset, so KeyCode must keep A to Z and Alpha0 to Alpha9 in
// unbroken runs like SDL's. SDLK_c is SDLK_a + 2 and gives KeyCode::A + 2.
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

// Names keep the order of the text. Spaces are trimmed at both ends but kept inside, so "W, Left
// Shift" gives two keys. `unknown` is added to and not cleared first, so one string can gather the
// bad names of several lists.
std::vector<SDL_Keycode> parse_key_list(const std::string& text, std::string* unknown) {
    std::vector<SDL_Keycode> keys;
    std::stringstream ss(text);
    std::string name;
    while (std::getline(ss, name, ',')) {
        // A piece of nothing but spaces is emptied here, and the next line then erases from npos +
        // 1, which is 0.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        // An empty piece, as in "W,,Up", is skipped without being reported.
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
    // The first key SDL knows in the setting wins. Further names are ignored, and a setting with
    // no known name gives the fallback.
    auto one = [&](const char* key, SDL_Keycode fallback) {
        auto keys = parse_key_list(s.Get(key));
        return keys.empty() ? fallback : keys.front();
    };
    overlay_key_ = one("input.keys.overlay", SDLK_F1);
    debug_key_ = one("input.keys.debug_colliders", SDLK_F2);
}

// The map owns one open handle for each controller in it, so this has to run before SDL itself is
// shut down.
SdlInput::~SdlInput() {
    for (auto& [id, c] : controllers_)
        SDL_GameControllerClose(c);
}

KeyCode key_code_from_sdl_button(int button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return KeyCode::GamepadA;
        case SDL_CONTROLLER_BUTTON_B:
            return KeyCode::GamepadB;
        case SDL_CONTROLLER_BUTTON_X:
            return KeyCode::GamepadX;
        case SDL_CONTROLLER_BUTTON_Y:
            return KeyCode::GamepadY;
        case SDL_CONTROLLER_BUTTON_START:
            return KeyCode::GamepadStart;
        case SDL_CONTROLLER_BUTTON_BACK:
            return KeyCode::GamepadBack;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return KeyCode::GamepadLeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return KeyCode::GamepadRightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return KeyCode::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return KeyCode::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return KeyCode::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return KeyCode::DPadRight;
        default:
            return KeyCode::None;
    }
}

namespace {

// The game's axis for a controller's, and the sign that turns SDL's reading into it; false for
// an axis the game does not read.
bool axis_from_sdl(Uint8 sdl_axis, GamepadAxis& axis, float& sign) {
    // Set before the switch, so that just the y axes need to change it.
    sign = 1;
    switch (sdl_axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            axis = GamepadAxis::LeftX;
            return true;
        case SDL_CONTROLLER_AXIS_LEFTY:
            axis = GamepadAxis::LeftY, sign = -1;  // SDL's y points down
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            axis = GamepadAxis::RightX;
            return true;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            axis = GamepadAxis::RightY, sign = -1;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            axis = GamepadAxis::LeftTrigger;
            return true;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            axis = GamepadAxis::RightTrigger;
            return true;
        default:
            return false;
    }
}

}  // namespace

// `held_` filters out whatever changes nothing: insert() reports true for a code not yet held, and
// erase() counts 1 for a code that was. Input therefore sees one Hold and one Release for a press,
// and a late release after a forced one does nothing.
void SdlInput::key(Input& input, KeyCode k, bool down) {
    if (k == KeyCode::None) return;
    if (down && held_.insert(k).second) input.Hold(k);
    if (!down && held_.erase(k)) input.Release(k);
}

// A finger keeps its id from touch to lift, and a new one takes the lowest free id: with 1 and 2
// down, lifting 1 gives the next finger 1. Without `take`, an unknown finger gets -1 and no entry.
int SdlInput::finger_pointer(SDL_FingerID finger, bool take) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    if (!take) return -1;
    for (int id = 1; id <= Input::kMaxPointer; ++id) {
        bool used = false;
        for (auto& [f, p] : fingers_)
            used = used || p == id;
        if (!used) return fingers_[finger] = id;
    }
    return -1;
}

std::string SdlInput::Handle(const SDL_Event& e, Input& input, Vector2 to_gui, Vector2 gui_size,
                             bool ui_wants_mouse) {
    // A pointer in the GUI's pixels, kept on its screen (a held mouse may leave the window).
    auto on_gui = [&](Vector2 window_p) {
        // With a 1280x720 window and a 1920x1080 GUI the scale is 1.5: x = 640 becomes 960, while
        // x = -20 becomes -30 and is kept at 0.
        Vector2 p{window_p.x * to_gui.x, window_p.y * to_gui.y};
        return Vector2{std::clamp(p.x, 0.0f, gui_size.x), std::clamp(p.y, 0.0f, gui_size.y)};
    };
    switch (e.type) {
        case SDL_KEYDOWN:
            // Repeats must be dropped here as well as in key(): once lost focus has emptied
            // `held_`, a repeat would pass for a new press.
            if (!e.key.repeat) key(input, key_code_from_sdl(e.key.keysym.sym), true);
            break;
        case SDL_KEYUP:
            key(input, key_code_from_sdl(e.key.keysym.sym), false);
            break;
        case SDL_WINDOWEVENT:
            // Keys let go in another window never come back up here.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Loops over a copy, because key() erases from `held_` and would invalidate the
                // iterator. Controller buttons are in the set too and are let go with the rest.
                for (KeyCode k : std::set<KeyCode>(held_))
                    key(input, k, false);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as mouse events under this id. Taking them would make one
            // finger both pointer 0 and a pointer of its own.
            if (e.button.which == SDL_TOUCH_MOUSEID || ui_wants_mouse) break;
            if (e.button.button == SDL_BUTTON_LEFT && !mouse_down_) {
                mouse_down_ = true;
                input.PointerDown(
                    0, on_gui({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            // `ui_wants_mouse` is not asked here: a press that began in the game must end even
            // when the mouse is let go over the overlay.
            if (e.button.which == SDL_TOUCH_MOUSEID) break;
            if (e.button.button == SDL_BUTTON_LEFT && mouse_down_) {
                mouse_down_ = false;
                input.PointerUp(
                    0, on_gui({static_cast<float>(e.button.x), static_cast<float>(e.button.y)}));
            }
            break;
        case SDL_MOUSEMOTION:
            // Movement counts just while the button is down; hovering sends nothing to the game.
            if (e.motion.which == SDL_TOUCH_MOUSEID || !mouse_down_) break;
            input.PointerMove(
                0, on_gui({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}));
            break;
        case SDL_MOUSEWHEEL:
            if (!ui_wants_mouse) {
                // A flipped wheel reports its steps with the opposite sign, so negating them gives
                // one direction for both settings.
                const float notches = static_cast<float>(
                    e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
                if (notches != 0) input.Queue(InputEvent::OfScroll(notches));
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Fingers come in 0..1 of the window; they take the pointer ids after the mouse's 0.
            SDL_Window* w = SDL_GetWindowFromID(e.tfinger.windowID);
            // Stands in when SDL finds no window for the event's id.
            int ww = 1280, wh = 720;
            if (w) SDL_GetWindowSize(w, &ww, &wh);
            const Vector2 p = on_gui(
                {e.tfinger.x * static_cast<float>(ww), e.tfinger.y * static_cast<float>(wh)});
            // Just a touch may take an id. A finger that landed when all were taken stays ignored
            // as it moves and lifts.
            const int id = finger_pointer(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) break;
            if (e.type == SDL_FINGERDOWN) input.PointerDown(id, p);
            if (e.type == SDL_FINGERMOTION) input.PointerMove(id, p);
            if (e.type == SDL_FINGERUP) {
                input.PointerUp(id, p);
                // Frees the id for the next touch.
                fingers_.erase(e.tfinger.fingerId);
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // `which` is a device index in this event but an instance id when a controller is
            // removed, so the map's key has to be asked of the opened controller.
            if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
                if (controllers_.count(id)) {
                    // SDL counts the opens of a controller; this gives back the extra one and
                    // leaves the handle in the map open.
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
                // Its sticks read 0 and its buttons are let go at once: a car coasts.
                input.GamepadGone();
                // Again a copy, since key() erases. Keyboard keys stay held.
                for (KeyCode k : std::set<KeyCode>(held_))
                    if (is_gamepad_key(k)) key(input, k, false);
                return "window: the controller was unplugged; its sticks and buttons are let go";
            }
            break;
        case SDL_CONTROLLERAXISMOTION: {
            GamepadAxis axis = GamepadAxis::LeftX;
            float sign = 1;
            if (!axis_from_sdl(e.caxis.axis, axis, sign)) break;
            // SDL's range is -32768 to 32767, so 32767 gives 1 and -32768 very slightly more than
            // 1 in size. A stick pushed fully up reads -32768 and becomes about +1 through the
            // sign. No dead zone or clamp is applied here.
            input.Queue(
                InputEvent::OfGamepad(axis, sign * static_cast<float>(e.caxis.value) / 32767.0f));
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Buttons without a code arrive as None, which key() drops.
            key(input, key_code_from_sdl_button(e.cbutton.button),
                e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
    }
    return {};
}

}  // namespace platform::window
