#pragma once
// SDL events into the input service (internal to the window layer). The window only translates:
// keys go down and up, the mouse and fingers are pointers in the GUI's pixels, the wheel turns,
// a controller's buttons are keys of their own and its sticks and triggers raw values. The
// input service does the rest (bound axes, taps, drags that turn the view), so that a recording
// of these events replays to the same game.

#include <SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/input.h"

namespace platform {
class Settings;
}  // namespace platform

namespace platform::window {

// SDL key -> our key code (None when we have no code for it).
KeyCode key_code_from_sdl(SDL_Keycode key);
// SDL controller button -> our key code (None when we have no code for it).
KeyCode key_code_from_sdl_button(int button);
// "W,Up" -> the SDL keys named; unknown names are left out and reported in `unknown`.
std::vector<SDL_Keycode> parse_key_list(const std::string& text, std::string* unknown = nullptr);

class SdlInput {
  public:
    explicit SdlInput(const Settings& settings);
    ~SdlInput();

    // One event; `to_gui` maps window pixels to the GUI's screen of `gui_size` pixels (pointers
    // are kept on it); `ui_wants_mouse` keeps a new press from the game while the overlay is
    // under the mouse. Returns a line for the player when something they should know happened
    // (a controller unplugged), else empty.
    std::string Handle(const SDL_Event& e, Input& input, Vector2 to_gui, Vector2 gui_size,
                       bool ui_wants_mouse);

    SDL_Keycode overlay_key() const { return overlay_key_; }
    SDL_Keycode debug_key() const { return debug_key_; }

  private:
    void key(Input& input, KeyCode k, bool down);
    // A finger's pointer id (1-9), taken on its first touch; -1 when all are taken.
    int finger_pointer(SDL_FingerID finger, bool take);

    SDL_Keycode overlay_key_ = SDLK_F1, debug_key_ = SDLK_F2;
    std::set<KeyCode> held_;  // keys this window has put down, to let go when focus leaves
    bool mouse_down_ = false;
    std::map<SDL_FingerID, int> fingers_;
    // Controllers by instance id.
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace platform::window
