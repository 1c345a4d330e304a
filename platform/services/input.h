#pragma once
// The touch-control rig's input, headless: virtual axes read by name and keys by key code.
// A key pressed for a frame is held during that frame and reads as gone down in it.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/math/math.h"

namespace platform {

enum class KeyCode {
    None,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Space,
    Return,
    Escape,
    Tab,
    Backspace,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    LeftAlt,
    RightAlt,
    UpArrow,
    DownArrow,
    LeftArrow,
    RightArrow,
    Mouse0,
    Mouse1,
    Mouse2,
};

// "Alpha7" -> KeyCode::Alpha7; None for an unknown name.
KeyCode key_from_name(std::string_view name);
std::string_view key_name(KeyCode key);
// Key codes by name for scene data ("Alpha7").
std::span<const EnumName<KeyCode>> enum_names(KeyCode);

class Input {
  public:
    float GetAxis(std::string_view name) const;
    void SetAxis(std::string_view name, float value) { axes_[std::string(name)] = value; }

    bool GetKey(KeyCode k) const { return held_.count(k) > 0; }
    bool GetKeyDown(KeyCode k) const { return down_.count(k) > 0; }
    bool GetKeyUp(KeyCode k) const { return up_.count(k) > 0; }

    // Queues a press for the next frame: down during that frame, released after it.
    void PressNextFrame(KeyCode k) { queued_.insert(k); }
    // Holds a key from the next frame until Release.
    void Hold(KeyCode k) { queued_hold_.insert(k); }
    void Release(KeyCode k) { queued_release_.insert(k); }

    // A tap at a screen point (pixels, top-left origin), seen by the next frame.
    void QueueTap(Vector2 p) { queued_taps_.push_back(p); }
    // This frame's taps, in the order they came.
    const std::vector<Vector2>& taps() const { return taps_; }

    // Fingers and the mouse: a pointer goes down, moves and goes up (screen pixels, top-left
    // origin); the on-screen controls read them. Changes are seen by the next frame.
    struct Pointer {
        int id = 0;
        Vector2 position;
        Vector2 press_position;  // where it went down
        bool held = false;       // down now (false in the frame it went up)
        bool went_down = false;  // went down in this frame
        bool went_up = false;    // went up in this frame
    };
    void PointerDown(int id, Vector2 p);
    void PointerMove(int id, Vector2 p);
    void PointerUp(int id, Vector2 p);
    // This frame's pointers: those held, and those that went up in it.
    const std::vector<Pointer>& pointers() const { return pointers_; }

    // The engine calls this at the start of each frame.
    void BeginFrame();

  private:
    std::map<std::string, float, std::less<>> axes_;
    std::set<KeyCode> held_, down_, up_;
    std::set<KeyCode> queued_, queued_hold_, queued_release_, tap_;
    std::vector<Vector2> queued_taps_, taps_;
    struct PointerEvent {
        enum class Kind { Down, Move, Up } kind;
        int id;
        Vector2 p;
    };
    std::vector<PointerEvent> pointer_events_;
    std::vector<Pointer> pointers_;
};

// --- Keys bound to axes, for a front end with a keyboard ----------------------------------------
// The axes follow their keys as an engine's input manager has them do: an axis moves towards its
// keys' direction (+1 for a positive key, -1 for a negative one, 0 for both or none) at
// `sensitivity` units a second, falls back towards 0 at `gravity` units a second when no key of
// it is held, and with `snap` jumps to 0 first when the direction turns round. A window front end
// calls Update before each frame with the keys it holds and hands the values to the input
// service; headless runs never use it, so their axes are only what scenarios set.

class Settings;

struct AxisBinding {
    std::string axis;
    std::vector<KeyCode> positive, negative;
};

struct AxisFollow {
    float sensitivity = 3;  // units a second towards the keys' direction
    float gravity = 3;      // units a second back to 0
    bool snap = true;
};

class KeyAxes {
  public:
    KeyAxes(std::vector<AxisBinding> bindings, AxisFollow follow);
    // The "input.*" settings: input.axis.<Name> "POSITIVE KEYS;NEGATIVE KEYS" (key names
    // separated by commas, as in "W,UpArrow;S,DownArrow"), input.sensitivity, input.gravity
    // (positive numbers) and input.snap. Sets `error` (naming the key) and returns nullopt on a
    // bad value.
    static std::optional<KeyAxes> FromSettings(const Settings& settings, std::string& error);

    // The frame's axis values, in binding order, given the keys held now and the frame's
    // unscaled dt.
    std::vector<std::pair<std::string, float>> Update(const std::set<KeyCode>& held, double dt);
    const std::vector<AxisBinding>& bindings() const { return bindings_; }
    const AxisFollow& follow() const { return follow_; }

  private:
    std::vector<AxisBinding> bindings_;
    AxisFollow follow_;
    std::vector<float> values_;
};

}  // namespace platform
