#pragma once
// SDL events into the input service (internal to the window layer): keys by key code, the
// bound axes from the input service's KeyAxes (the input.axis.* settings) with the controller's
// sticks and triggers over them, the mouse and fingers as pointers and taps, the wheel and drags
// as the orbit camera's axes.
//
// Keys reach the game as a scenario's "key" steps do: every key down during a frame (held, or
// pressed and let go since the last one) is pressed for that frame, so a held key reads as held
// and goes down once, and a recorded session replays the keys exactly.

#include <SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/input.h"
#include "platform/window/window.h"

namespace platform {
class Settings;
}  // namespace platform

namespace platform::window {

// SDL key -> our key code (None when we have no code for it).
KeyCode key_code_from_sdl(SDL_Keycode key);
// "W,Up" -> the SDL keys named; unknown names are left out and reported in `unknown`.
std::vector<SDL_Keycode> parse_key_list(const std::string& text, std::string* unknown = nullptr);

class SdlInput {
  public:
    // Bad input.axis.* settings are one line on stderr, and the default bindings are used.
    explicit SdlInput(const Settings& settings);
    ~SdlInput();

    // One event; `to_gui` maps window pixels to the immediate GUI's screen; `ui_wants_mouse`
    // keeps the mouse from the game while the overlay is under it.
    void Handle(const SDL_Event& e, Input& input, Vector2 to_gui, bool ui_wants_mouse);
    // Before the frame: the frame's keys and axes for a frame of `dt` seconds (unscaled). Returns
    // what the input service was given since the last call.
    const FedInput& Update(Input& input, double dt);

    SDL_Keycode overlay_key() const { return overlay_key_; }
    SDL_Keycode debug_key() const { return debug_key_; }

  private:
    void key(KeyCode k, bool down);
    void press(Input& input, Vector2 window_p, Vector2 to_gui, int id);
    void release(Input& input, Vector2 window_p, Vector2 to_gui, int id);
    // The controller's value for a bound axis, 0 inside the dead zone (the zone cut out, so
    // that a small push starts at 0).
    float analog(const std::string& axis) const;

    KeyAxes axes_;
    float dead_zone_ = 0.2f;
    SDL_Keycode overlay_key_ = SDLK_F1, debug_key_ = SDLK_F2;
    // Keys held now, by key code (a key and a controller button may both hold one: counted).
    std::map<KeyCode, int> held_;
    // Keys that went down since the last Update, held or already let go.
    std::set<KeyCode> pressed_;
    std::map<std::string, float> written_;  // last value written per axis
    FedInput fed_;
    std::vector<Vector2> taps_;  // since the last Update, in GUI pixels
    float wheel_step_ = 0.1f, drag_step_ = 0.1f;
    float wheel_ = 0;
    Vector2 drag_;
    std::map<int, Vector2> pointer_start_;  // where each pointer went down (window pixels)
    std::map<int, Vector2> pointer_last_;
    // Controllers by instance id, and their sticks and triggers (-1..1 / 0..1).
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    float stick_x_ = 0, stick_y_ = 0, trigger_right_ = 0, trigger_left_ = 0;
};

}  // namespace platform::window
