#pragma once
// SDL events into the input service (internal to the window layer): keys by key code, the
// driving axes smoothed from the bound keys and the controller, the mouse and fingers as
// pointers and taps, the wheel and drags as the orbit camera's axes.

#include <SDL.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/input.h"
#include "platform/services/input_smoothing.h"

namespace platform {
class Settings;
class Gui;
}  // namespace platform

namespace platform::window {

// SDL key -> our key code (None when we have no code for it).
KeyCode key_code_from_sdl(SDL_Keycode key);
// "W,Up" -> the SDL keys named; unknown names are left out and reported in `unknown`.
std::vector<SDL_Keycode> parse_key_list(const std::string& text, std::string* unknown = nullptr);

class SdlInput {
  public:
    explicit SdlInput(const Settings& settings);
    ~SdlInput();

    // One event; `to_gui` maps window pixels to the immediate GUI's screen. Returns true when the
    // event was used (ImGui's overlay may want it otherwise).
    void Handle(const SDL_Event& e, Input& input, Gui& gui, Vector2 to_gui, bool ui_wants_mouse);
    // Before the frame: holds, releases and axes for a frame of `dt` seconds.
    void Update(Input& input, double dt);

    SDL_Keycode overlay_key() const { return overlay_key_; }
    SDL_Keycode debug_key() const { return debug_key_; }

  private:
    void key(KeyCode k, bool down);
    void press(Input& input, Vector2 window_p, Vector2 to_gui, int id);
    void release(Input& input, Gui& gui, Vector2 window_p, Vector2 to_gui, int id);

    std::vector<SDL_Keycode> up_, down_, right_, left_, brake_;
    SDL_Keycode overlay_key_ = SDLK_F1, debug_key_ = SDLK_F2;
    std::set<SDL_Keycode> held_;
    // Key codes that went down and up since the last Update (a press inside one frame).
    std::set<KeyCode> went_down_, went_up_;
    SmoothAxis vertical_, horizontal_, brake_axis_;
    std::map<std::string, float> written_;  // last value written per axis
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
