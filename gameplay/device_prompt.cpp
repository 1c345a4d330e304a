/*
 * Chooses one of three prompt texts by the input device in use, fills its axis placeholders with
 * key labels and writes the result to a Text. Each placeholder is resolved from axis name to
 * binding, then to a key that suits the device, then to that key's label. This is redone on
 * enabling and on every update from the current bindings and last device, so nothing is cached
 * that could go stale.
 */
#include "gameplay/device_prompt.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/app.h"

namespace game {

PATROL_COMPONENT(DevicePrompt, t) {}

namespace {

// The first key of `keys` that the device has.
platform::KeyCode first_of(const std::vector<platform::KeyCode>& keys, bool gamepad) {
    // List order decides: for LeftArrow, DPadLeft, GamepadX a keyboard gets LeftArrow and a
    // controller gets DPadLeft.
    for (platform::KeyCode k : keys)
        if (platform::is_gamepad_key(k) == gamepad) return k;
    return platform::KeyCode::None;
}

}  // namespace

std::string DevicePrompt::KeyLabel(platform::KeyCode key) {
    using K = platform::KeyCode;
    switch (key) {
        case K::UpArrow:
            return "Up";
        case K::DownArrow:
            return "Down";
        case K::LeftArrow:
            return "Left";
        case K::RightArrow:
            return "Right";
        case K::LeftShift:
        case K::RightShift:
            return "Shift";
        case K::LeftControl:
            return "Left Ctrl";
        case K::RightControl:
            return "Right Ctrl";
        case K::LeftAlt:
        case K::RightAlt:
            return "Alt";
        case K::GamepadA:
            return "A";
        case K::GamepadB:
            return "B";
        case K::GamepadX:
            return "X";
        case K::GamepadY:
            return "Y";
        case K::GamepadStart:
            return "Start";
        case K::GamepadBack:
            return "Back";
        case K::GamepadLeftShoulder:
            return "LB";
        case K::GamepadRightShoulder:
            return "RB";
        case K::DPadUp:
            return "D-pad up";
        case K::DPadDown:
            return "D-pad down";
        case K::DPadLeft:
            return "D-pad left";
        case K::DPadRight:
            return "D-pad right";
        default:
            break;
    }
    // Keys without a label above use the platform's own name, minus the digit row's prefix, so
    // "Alpha7" reads "7".
    std::string_view name = platform::key_name(key);
    if (name.starts_with("Alpha")) name.remove_prefix(5);
    return std::string(name);
}

std::string DevicePrompt::TextFor(platform::InputDevice device,
                                  const platform::Input& input) const {
    // A pointer counts as not a gamepad, so placeholders in the touch text are filled from the
    // non-gamepad keys.
    const bool pad = device == platform::InputDevice::Gamepad;
    std::string out = pad ? gamepad : device == platform::InputDevice::Keyboard ? keys : touch;
    // "{Axis}" and "{-Axis}": the first key of the binding's side that the device has.
    for (size_t open = out.find('{'); open != std::string::npos; open = out.find('{', open)) {
        const size_t close = out.find('}', open);
        // An unclosed brace ends the search, and the rest of the text stays as written.
        if (close == std::string::npos) break;
        std::string axis = out.substr(open + 1, close - open - 1);
        const bool negative = !axis.empty() && axis[0] == '-';
        if (negative) axis.erase(0, 1);
        // Stays "?" when no binding has this axis, or none of its keys on that side suits the
        // device.
        std::string label = "?";
        for (const platform::AxisBinding& b : input.bindings()) {
            if (b.axis != axis) continue;
            const platform::KeyCode k = first_of(negative ? b.negative : b.positive, pad);
            // The loop runs on after a match, so a later binding of the same axis with a suitable
            // key replaces the label.
            if (k != platform::KeyCode::None) label = KeyLabel(k);
        }
        // In "Press {Fire1} to fire." open is 6 and close 12: seven characters give way to "F",
        // and the search resumes at 7, past the inserted label.
        out.replace(open, close - open + 1, label);
        open += label.size();
    }
    return out;
}

void DevicePrompt::show() {
    const platform::Input& in = engine().input();
    platform::InputDevice device = in.last_device();
    if (device == platform::InputDevice::None)
        device = engine().app().desktop() ? platform::InputDevice::Keyboard
                                          : platform::InputDevice::Pointer;
    platform::Text* t = text.get();
    if (!t) t = gameObject().GetComponent<platform::Text>();
    if (!t) return;
    std::string now = TextFor(device, in);
    // Runs on every update, so the Text is touched only when the wording changes.
    if (t->text != now) t->text = std::move(now);
}

void DevicePrompt::OnEnable() {
    show();
}

void DevicePrompt::Update() {
    show();
}

void DevicePrompt::Lint(std::vector<std::string>& problems) const {
    if (!text && !gameObject().GetComponent<platform::Text>())
        problems.push_back("no Text to show the prompt in (field text, or a Text on the object)");
    if (keys.empty() || gamepad.empty() || touch.empty())
        problems.push_back("a prompt needs its keys, gamepad and touch texts");
}

}  // namespace game
