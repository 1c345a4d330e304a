#pragma once
// The touch-control rig's input, headless: virtual axes read by name and keys by key code.
// A key pressed for a frame is held during that frame and reads as gone down in it.
//
// All input reaches the game through this one service, whatever gives it: a window's keyboard,
// mouse, fingers and controller, a scenario's steps, a replayed recording. Keys bound to axes
// (KeyAxes, the input.axis.* settings) move their axes here, each frame, and a controller's
// sticks and triggers set them past the dead zone, so a key held by a scenario is seen exactly
// as one held in a window.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/fields.h"
#include "platform/math/math.h"

namespace platform {

class Settings;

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
    // A game controller's buttons.
    GamepadA,
    GamepadB,
    GamepadX,
    GamepadY,
    GamepadStart,
    GamepadBack,
    GamepadLeftShoulder,
    GamepadRightShoulder,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
};

// "Alpha7" -> KeyCode::Alpha7; None for an unknown name.
KeyCode key_from_name(std::string_view name);
std::string_view key_name(KeyCode key);
// Key codes by name for scene data ("Alpha7").
std::span<const EnumName<KeyCode>> enum_names(KeyCode);

// --- Keys bound to axes, for a front end with a keyboard ----------------------------------------
// The axes follow their keys as an engine's input manager has them do: an axis moves towards its
// keys' direction (+1 for a positive key, -1 for a negative one, 0 for both or none) at
// `sensitivity` units a second, falls back towards 0 at `gravity` units a second when no key of
// it is held, and with `snap` jumps to 0 first when the direction turns round. The input service
// calls Update at the start of each frame with the keys held in it.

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
    // The same, without naming them: the values in binding order.
    const std::vector<float>& Advance(const std::set<KeyCode>& held, double dt);
    const std::vector<AxisBinding>& bindings() const { return bindings_; }
    const AxisFollow& follow() const { return follow_; }

  private:
    std::vector<AxisBinding> bindings_;
    AxisFollow follow_;
    std::vector<float> values_;
};

// The devices input comes from. A pointer is the mouse or a finger.
enum class InputDevice { None, Keyboard, Gamepad, Pointer };

// A game controller's analog axes, raw: sticks -1..1 (x right, y up), triggers 0..1.
enum class GamepadAxis { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };
// "LeftX" -> GamepadAxis::LeftX; nullopt for an unknown name.
std::optional<GamepadAxis> gamepad_axis_from_name(std::string_view name);
std::string_view gamepad_axis_name(GamepadAxis axis);

// Whether a key code is a controller's button (GamepadA ... DPadRight).
bool is_gamepad_key(KeyCode key);

// One piece of input as a device gives it, queued for the next frame. A window turns its events
// into these, a scenario's steps queue them, and a recorder writes down the frame's list.
struct InputEvent {
    enum class Kind {
        KeyDown,      // `key` goes down and stays held until its KeyUp
        KeyUp,        // `key` is let go
        KeyPress,     // `key` is held for the next frame only
        PointerDown,  // pointer `id` goes down at `position` (or moves there if it is down)
        PointerMove,  // pointer `id` moves to `position`
        PointerUp,    // pointer `id` goes up at `position`
        Tap,          // a tap at `position` with no pointer behind it
        Gamepad,      // the controller's `axis` reads `value` from now on
        Scroll,       // the mouse wheel turns by `value` notches (up is positive)
    };
    Kind kind = Kind::KeyPress;
    KeyCode key = KeyCode::None;
    int id = 0;
    Vector2 position;
    GamepadAxis axis = GamepadAxis::LeftX;
    float value = 0;

    static InputEvent OfKey(Kind kind, KeyCode key) {
        InputEvent e;
        e.kind = kind, e.key = key;
        return e;
    }
    static InputEvent OfPointer(Kind kind, int id, Vector2 position) {
        InputEvent e;
        e.kind = kind, e.id = id, e.position = position;
        return e;
    }
    static InputEvent OfGamepad(GamepadAxis axis, float value) {
        InputEvent e;
        e.kind = Kind::Gamepad, e.axis = axis, e.value = value;
        return e;
    }
    static InputEvent OfScroll(float notches) {
        InputEvent e;
        e.kind = Kind::Scroll, e.value = notches;
        return e;
    }
};

class Settings;

class Input {
  public:
    // Pointer ids run from 0 (the mouse) to kMaxPointer.
    static constexpr int kMaxPointer = 9;

    // With the default settings' bindings.
    Input();
    ~Input();
    // Takes the "input.*" settings (see KeyAxes::FromSettings and settings.h). Returns an error
    // text naming the setting, and changes nothing, on a bad value.
    std::string Configure(const Settings& settings);

    // --- Reading, for components. -------------------------------------------------------------
    float GetAxis(std::string_view name) const;
    // The device that gave an axis its value now (None for 0, a scenario's value, or an axis
    // never set).
    InputDevice AxisDevice(std::string_view name) const;

    bool GetKey(KeyCode k) const { return held_.count(k) > 0; }
    bool GetKeyDown(KeyCode k) const { return down_.count(k) > 0; }
    bool GetKeyUp(KeyCode k) const { return up_.count(k) > 0; }

    // The keys bound to `axis` that are held now: +1 for a positive key, -1 for a negative one,
    // 0 for both or none (an on-screen control that keys turn reads this).
    int KeyDirection(std::string_view axis) const;
    // The controller's value for a bound axis this frame, 0 inside the dead zone.
    float GamepadValue(std::string_view axis) const;
    // The device the player used last (a key, a button or stick, a pointer going down).
    InputDevice last_device() const { return last_device_; }
    // The bindings the axes follow.
    const std::vector<AxisBinding>& bindings() const;

    // This frame's taps, in the order they came (pointers that went up near where they went
    // down, and queued taps).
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
        bool claimed = false;    // an on-screen control follows it (no look drag)
        Vector2 last_position;   // where the frame before saw it (its look drag is the change)
    };
    // This frame's pointers: those held, and those that went up in it.
    const std::vector<Pointer>& pointers() const { return pointers_; }
    // An on-screen control takes a pointer: its movement no longer turns the view.
    void Claim(int id);

    // --- Writing. -----------------------------------------------------------------------------
    // An axis value that holds until set again (an on-screen control, a scenario). Bound keys
    // and sticks overwrite it only while they move it.
    void SetAxis(std::string_view name, float value, InputDevice device = InputDevice::None);

    // Queues an event for the next frame. Events apply in the order they were queued.
    void Queue(const InputEvent& event);
    // Shorthands.
    void PressNextFrame(KeyCode k) { Queue(InputEvent::OfKey(InputEvent::Kind::KeyPress, k)); }
    void Hold(KeyCode k) { Queue(InputEvent::OfKey(InputEvent::Kind::KeyDown, k)); }
    void Release(KeyCode k) { Queue(InputEvent::OfKey(InputEvent::Kind::KeyUp, k)); }
    void QueueTap(Vector2 p) { Queue(InputEvent::OfPointer(InputEvent::Kind::Tap, 0, p)); }
    void PointerDown(int id, Vector2 p) {
        Queue(InputEvent::OfPointer(InputEvent::Kind::PointerDown, id, p));
    }
    void PointerMove(int id, Vector2 p) {
        Queue(InputEvent::OfPointer(InputEvent::Kind::PointerMove, id, p));
    }
    void PointerUp(int id, Vector2 p) {
        Queue(InputEvent::OfPointer(InputEvent::Kind::PointerUp, id, p));
    }
    // Lifts a pointer where it is then (a PointerUp whose position is not a number).
    void PointerLift(int id);
    // The events queued since the last frame began, in order (what a recorder writes down).
    const std::vector<InputEvent>& pending() const { return pending_; }
    // A controller went away: its axes read 0 from the next frame (queued as Gamepad events).
    void GamepadGone();

    // The engine calls this at the start of each frame with the frame's unscaled dt: the queued
    // events apply, then the bound axes follow their keys and sticks.
    void BeginFrame(double dt = 0);

  private:
    struct AxisValue {
        float value = 0;
        InputDevice device = InputDevice::None;
    };
    void apply(const InputEvent& ev);
    void key_down(KeyCode k, bool one_frame);
    void key_up(KeyCode k);
    void pointer(const InputEvent& ev);
    void follow_axes(double dt);
    // A raw controller axis past the dead zone, rescaled so that a small push starts at 0.
    float stick(GamepadAxis a) const;
    // An axis the devices write each frame: a bound one (in binding order), one a stick drives
    // that no key binds, and the look and wheel axes. Set up with the bindings.
    struct DeviceAxis {
        std::string name;
        AxisValue* value = nullptr;  // its entry of axes_
        float written = 0;           // what the devices wrote last
    };
    void set_up_device_axes();
    // Writes a value from a device while it moves the axis, and once more when it comes to 0.
    void write_moving(DeviceAxis& axis, float v, InputDevice device);
    AxisValue& axis_slot(std::string_view name);

    std::map<std::string, AxisValue, std::less<>> axes_;
    std::set<KeyCode> held_, down_, up_;
    // Keys pressed for one frame, or let go in the frame they went down: up next frame.
    std::set<KeyCode> release_next_;
    std::set<KeyCode> releasing_;  // last frame's release_next_, while this frame's events apply
    std::vector<Vector2> taps_;
    std::vector<InputEvent> pending_;
    std::vector<Pointer> pointers_;
    float gamepad_[6] = {};
    float scroll_ = 0;
    InputDevice last_device_ = InputDevice::None;
    std::unique_ptr<KeyAxes> key_axes_;
    std::vector<DeviceAxis> device_axes_;
    size_t first_unbound_route_ = 0;  // device_axes_: bound axes, then unbound routes, then look
    float dead_zone_ = 0.2f;
    float wheel_step_ = 0.1f, drag_step_ = 0.1f, look_rate_ = 30;
};

}  // namespace platform
