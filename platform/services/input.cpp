/*
 * Turns queued input events into key, pointer, gamepad and named-axis state that holds for a
 * frame. Queue only appends; BeginFrame clears the last frame's presses, releases, taps and
 * scroll, applies the waiting events in order, then works out the axes from the result. Bound keys
 * go through KeyAxes, which ramps each axis towards its target, and a pushed stick or trigger
 * overrides them. The constructor and Configure both finish by rebuilding the device axis list,
 * whose order the per-frame axis step depends on.
 */
#include "platform/services/input.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/services/log.h"
#include "platform/services/settings.h"

namespace platform {

namespace {
// Searched from the top in both directions. The names are string literals, so each is
// null-terminated, which enum_names needs when it hands out data() as a C string.
constexpr std::pair<KeyCode, std::string_view> kKeyNames[] = {
    {KeyCode::None, "None"},
    {KeyCode::Alpha0, "Alpha0"},
    {KeyCode::Alpha1, "Alpha1"},
    {KeyCode::Alpha2, "Alpha2"},
    {KeyCode::Alpha3, "Alpha3"},
    {KeyCode::Alpha4, "Alpha4"},
    {KeyCode::Alpha5, "Alpha5"},
    {KeyCode::Alpha6, "Alpha6"},
    {KeyCode::Alpha7, "Alpha7"},
    {KeyCode::Alpha8, "Alpha8"},
    {KeyCode::Alpha9, "Alpha9"},
    {KeyCode::A, "A"},
    {KeyCode::B, "B"},
    {KeyCode::C, "C"},
    {KeyCode::D, "D"},
    {KeyCode::E, "E"},
    {KeyCode::F, "F"},
    {KeyCode::G, "G"},
    {KeyCode::H, "H"},
    {KeyCode::I, "I"},
    {KeyCode::J, "J"},
    {KeyCode::K, "K"},
    {KeyCode::L, "L"},
    {KeyCode::M, "M"},
    {KeyCode::N, "N"},
    {KeyCode::O, "O"},
    {KeyCode::P, "P"},
    {KeyCode::Q, "Q"},
    {KeyCode::R, "R"},
    {KeyCode::S, "S"},
    {KeyCode::T, "T"},
    {KeyCode::U, "U"},
    {KeyCode::V, "V"},
    {KeyCode::W, "W"},
    {KeyCode::X, "X"},
    {KeyCode::Y, "Y"},
    {KeyCode::Z, "Z"},
    {KeyCode::Space, "Space"},
    {KeyCode::Return, "Return"},
    {KeyCode::Escape, "Escape"},
    {KeyCode::Tab, "Tab"},
    {KeyCode::Backspace, "Backspace"},
    {KeyCode::LeftShift, "LeftShift"},
    {KeyCode::RightShift, "RightShift"},
    {KeyCode::LeftControl, "LeftControl"},
    {KeyCode::RightControl, "RightControl"},
    {KeyCode::LeftAlt, "LeftAlt"},
    {KeyCode::RightAlt, "RightAlt"},
    {KeyCode::UpArrow, "UpArrow"},
    {KeyCode::DownArrow, "DownArrow"},
    {KeyCode::LeftArrow, "LeftArrow"},
    {KeyCode::RightArrow, "RightArrow"},
    {KeyCode::Mouse0, "Mouse0"},
    {KeyCode::Mouse1, "Mouse1"},
    {KeyCode::Mouse2, "Mouse2"},
    {KeyCode::GamepadA, "GamepadA"},
    {KeyCode::GamepadB, "GamepadB"},
    {KeyCode::GamepadX, "GamepadX"},
    {KeyCode::GamepadY, "GamepadY"},
    {KeyCode::GamepadStart, "GamepadStart"},
    {KeyCode::GamepadBack, "GamepadBack"},
    {KeyCode::GamepadLeftShoulder, "GamepadLeftShoulder"},
    {KeyCode::GamepadRightShoulder, "GamepadRightShoulder"},
    {KeyCode::DPadUp, "DPadUp"},
    {KeyCode::DPadDown, "DPadDown"},
    {KeyCode::DPadLeft, "DPadLeft"},
    {KeyCode::DPadRight, "DPadRight"},
};

// GamepadGone walks this table to zero the axes, so one left out would keep its last value when
// the controller goes.
constexpr std::pair<GamepadAxis, std::string_view> kGamepadAxisNames[] = {
    {GamepadAxis::LeftX, "LeftX"},
    {GamepadAxis::LeftY, "LeftY"},
    {GamepadAxis::RightX, "RightX"},
    {GamepadAxis::RightY, "RightY"},
    {GamepadAxis::LeftTrigger, "LeftTrigger"},
    {GamepadAxis::RightTrigger, "RightTrigger"},
};

// The controller's axes that drive bound axes: the left stick steers and drives (the right
// trigger drives forward too), the left trigger brakes.
struct StickRoute {
    // Compared exactly with the binding names from the settings, case included.
    std::string_view axis;
    GamepadAxis from, also;  // `also`: a second source; the stronger push wins
};
constexpr StickRoute kStickRoutes[] = {
    {"Horizontal", GamepadAxis::LeftX, GamepadAxis::LeftX},
    {"Vertical", GamepadAxis::LeftY, GamepadAxis::RightTrigger},
    {"Brake", GamepadAxis::LeftTrigger, GamepadAxis::LeftTrigger},
};

// A pointer that moves less than this between down and up is a tap (screen pixels).
constexpr float kTapSlop = 8;
}  // namespace

// None stands for both "None" and an unknown name, so a caller cannot tell them apart; parse_keys
// refuses both.
KeyCode key_from_name(std::string_view name) {
    if (name.empty()) return KeyCode::None;
    for (auto& [k, n] : kKeyNames)
        if (n == name) return k;
    return KeyCode::None;
}

std::string_view key_name(KeyCode key) {
    for (auto& [k, n] : kKeyNames)
        if (k == key) return n;
    return "None";
}

std::optional<GamepadAxis> gamepad_axis_from_name(std::string_view name) {
    for (auto& [a, n] : kGamepadAxisNames)
        if (n == name) return a;
    return std::nullopt;
}

std::string_view gamepad_axis_name(GamepadAxis axis) {
    for (auto& [a, n] : kGamepadAxisNames)
        if (a == axis) return n;
    return "LeftX";
}

// Holds only while KeyCode declares the gamepad keys in one run from GamepadA to DPadRight; a key
// inserted between them counts as a gamepad key.
bool is_gamepad_key(KeyCode key) {
    return key >= KeyCode::GamepadA && key <= KeyCode::DPadRight;
}

// --- The input service ----------------------------------------------------------------------

Input::Input() {
    std::string error;
    // Default axes are made here because bindings, KeyDirection and follow_axes use key_axes_
    // without a null test, even if Configure is never called.
    key_axes_ = std::make_unique<KeyAxes>(*KeyAxes::FromSettings(Settings(), error));
    set_up_device_axes();
}

Input::~Input() = default;

namespace {
// A setting that must be a number in [lo, hi]; false (and `error` set) otherwise.
bool read_number(const Settings& s, const char* key, double fallback, double lo, double hi,
                 float& out, std::string& error) {
    const std::string text = s.Get(key, "");
    // An empty value counts as not set. The fallback is taken as it is, without the range check.
    if (text.empty()) {
        out = static_cast<float>(fallback);
        return true;
    }
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: for "0.2x" strtod stops at the x, so *end is not the
    // terminator and the value is refused. Infinity and NaN are refused too.
    if (*end != '\0' || !std::isfinite(v) || v < lo || v > hi) {
        error = std::string(key) + ": takes a number from " + format_number(lo) + " to " +
                format_number(hi) + ", got \"" + text + "\"";
        return false;
    }
    out = static_cast<float>(v);
    return true;
}
}  // namespace

// Returns an error line, or an empty string on success. Everything is parsed into locals first, so
// a refused setting leaves the earlier configuration whole.
std::string Input::Configure(const Settings& settings) {
    std::string error;
    std::optional<KeyAxes> axes = KeyAxes::FromSettings(settings, error);
    if (!axes) return error;
    float dead_zone = 0, wheel_step = 0, drag_step = 0, look_rate = 0;
    if (!read_number(settings, "input.dead_zone", 0.2, 0, 0.95, dead_zone, error) ||
        !read_number(settings, "input.wheel_step", 0.1, 0, 100, wheel_step, error) ||
        !read_number(settings, "input.drag_step", 0.1, 0, 100, drag_step, error) ||
        !read_number(settings, "input.look_rate", 30, 0, 1000, look_rate, error))
        return error;
    key_axes_ = std::make_unique<KeyAxes>(std::move(*axes));
    dead_zone_ = dead_zone;
    wheel_step_ = wheel_step;
    drag_step_ = drag_step;
    look_rate_ = look_rate;
    // Must follow the swap of key_axes_: the list is matched by index to the bindings, and the new
    // ones may differ in number and order.
    set_up_device_axes();
    return {};
}

const std::vector<AxisBinding>& Input::bindings() const {
    return key_axes_->bindings();
}

float Input::GetAxis(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second.value;
}

InputDevice Input::AxisDevice(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? InputDevice::None : it->second.device;
}

// Writes the same slot the devices write. A device at rest leaves the value alone, while one that
// moves replaces it in the next BeginFrame. Setting zero also clears the device.
void Input::SetAxis(std::string_view name, float value, InputDevice device) {
    AxisValue& a = axis_slot(name);
    a.value = value;
    a.device = value != 0 ? device : InputDevice::None;
}

// The direction held right now (-1, 0 or 1), without the ramp that GetAxis shows. Keys held on
// both sides cancel to 0, and the first binding with this name decides.
int Input::KeyDirection(std::string_view axis) const {
    for (const AxisBinding& b : key_axes_->bindings()) {
        if (b.axis != axis) continue;
        auto any = [&](const std::vector<KeyCode>& keys) {
            return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return GetKey(k); });
        };
        return (any(b.positive) ? 1 : 0) - (any(b.negative) ? 1 : 0);
    }
    return 0;
}

// Rescales what lies beyond the dead zone so that the value starts from 0 at its edge and still
// reaches 1. With a dead zone of 0.2, a push of -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, so -0.5.
float Input::stick(GamepadAxis a) const {
    const float v = gamepad_[static_cast<int>(a)];
    if (!std::isfinite(v) || std::fabs(v) <= dead_zone_) return 0;
    const float span = 1 - dead_zone_;
    return std::copysign(span > 0 ? std::min(1.0f, (std::fabs(v) - dead_zone_) / span) : 1.0f, v);
}

// The dead zone is applied to each source before they are compared by size, and a tie keeps the
// first. For "Vertical", a stick at -0.3 and a trigger at 0.8, both after the dead zone, give 0.8.
float Input::GamepadValue(std::string_view axis) const {
    for (const StickRoute& r : kStickRoutes) {
        if (r.axis != axis) continue;
        const float a = stick(r.from), b = stick(r.also);
        return std::fabs(a) >= std::fabs(b) ? a : b;
    }
    return 0;
}

// Keeps the pointer's drags out of the view axes until it goes down anew, which resets the claim.
// Its taps and Mouse0 still count. An unknown id does nothing.
void Input::Claim(int id) {
    for (Pointer& p : pointers_)
        if (p.id == id) p.claimed = true;
}

void Input::Queue(const InputEvent& event) {
    pending_.push_back(event);
}

// For a lift whose place is not known: NaN makes the pointer handler keep the last position it
// had.
void Input::PointerLift(int id) {
    const float here = std::numeric_limits<float>::quiet_NaN();
    Queue(InputEvent::OfPointer(InputEvent::Kind::PointerUp, id, {here, here}));
}

void Input::GamepadGone() {
    for (auto& [axis, name] : kGamepadAxisNames)
        Queue(InputEvent::OfGamepad(axis, 0));
}

// Only a key not yet held enters down_, so repeated down events make no new press.
void Input::key_down(KeyCode k, bool one_frame) {
    if (k == KeyCode::None) return;
    // A key pressed for last frame only and down again now stays held, without a new press.
    if (!releasing_.erase(k) && held_.insert(k).second) down_.insert(k);
    // The latest call decides: a one-frame press schedules the release even of a key already held,
    // and a plain down cancels a scheduled release.
    if (one_frame)
        release_next_.insert(k);
    else
        release_next_.erase(k);
    if (is_gamepad_key(k))
        last_device_ = InputDevice::Gamepad;
    else if (k == KeyCode::Mouse0 || k == KeyCode::Mouse1 || k == KeyCode::Mouse2)
        last_device_ = InputDevice::Pointer;
    else
        last_device_ = InputDevice::Keyboard;
}

void Input::key_up(KeyCode k) {
    if (!held_.count(k)) return;
    if (down_.count(k)) {
        // Down and up within one frame: held for this frame, up in the next.
        release_next_.insert(k);
        return;
    }
    held_.erase(k);
    up_.insert(k);
    release_next_.erase(k);
    // Needed if the key goes down again in the same frame: key_down would find it still in
    // releasing_ and skip putting it back into held_.
    releasing_.erase(k);
}

// Keeps one entry per id and drops ids outside 0 to kMaxPointer. A tap is judged by the distance
// from press to lift alone, so a pointer that wanders off and returns still taps.
void Input::pointer(const InputEvent& ev) {
    if (ev.id < 0 || ev.id > kMaxPointer) return;
    auto it = std::find_if(pointers_.begin(), pointers_.end(),
                           [&](const Pointer& p) { return p.id == ev.id; });
    const bool held = it != pointers_.end() && it->held;
    switch (ev.kind) {
        case InputEvent::Kind::PointerDown:
            // A second down without an up is only a move; the press position stays, and with it
            // the tap test.
            if (held) {
                it->position = ev.position;
                break;
            }
            // An entry may still be here from a lift earlier in this frame. It is reset and
            // reused, which also drops its claim.
            if (it == pointers_.end()) it = pointers_.insert(pointers_.end(), Pointer{});
            *it = Pointer{};
            it->id = ev.id;
            // Starting last_position at the press means that going down adds no drag to the view.
            it->position = it->press_position = it->last_position = ev.position;
            it->held = it->went_down = true;
            last_device_ = InputDevice::Pointer;
            if (ev.id == 0) key_down(KeyCode::Mouse0, false);
            break;
        case InputEvent::Kind::PointerMove:
            if (held) it->position = ev.position;
            break;
        case InputEvent::Kind::PointerUp:
            if (!held) break;
            if (std::isfinite(ev.position.x) && std::isfinite(ev.position.y))
                it->position = ev.position;
            // The entry stays until the next BeginFrame, so the lift can be seen for a frame and
            // its final movement still counts as drag.
            it->held = false;
            it->went_up = true;
            // A click or a tap: the engine hands it to the immediate GUI, then the UI's buttons.
            if ((it->position - it->press_position).magnitude() < kTapSlop)
                taps_.push_back(it->position);
            if (ev.id == 0) key_up(KeyCode::Mouse0);
            break;
        default:
            break;
    }
}

void Input::apply(const InputEvent& ev) {
    switch (ev.kind) {
        case InputEvent::Kind::KeyDown:
            key_down(ev.key, false);
            break;
        case InputEvent::Kind::KeyPress:
            key_down(ev.key, true);
            break;
        case InputEvent::Kind::KeyUp:
            key_up(ev.key);
            break;
        case InputEvent::Kind::PointerDown:
        case InputEvent::Kind::PointerMove:
        case InputEvent::Kind::PointerUp:
            pointer(ev);
            break;
        case InputEvent::Kind::Tap:
            taps_.push_back(ev.position);
            break;
        case InputEvent::Kind::Gamepad: {
            // Non-finite values are replaced before the clamp, since std::clamp would let NaN
            // through.
            const float v = std::isfinite(ev.value) ? std::clamp(ev.value, -1.0f, 1.0f) : 0.0f;
            gamepad_[static_cast<int>(ev.axis)] = v;
            // Drift inside the dead zone must not make the gamepad the last used device.
            if (std::fabs(v) > dead_zone_) last_device_ = InputDevice::Gamepad;
            break;
        }
        case InputEvent::Kind::Scroll:
            // Several scrolls in a frame add up. A single NaN would spoil the whole sum, so
            // non-finite ones are skipped.
            if (std::isfinite(ev.value)) scroll_ += ev.value;
            break;
    }
}

// The entries of axes_ stay where they are (a map), so the device axes keep pointers to them.
Input::AxisValue& Input::axis_slot(std::string_view name) {
    auto it = axes_.find(name);
    if (it == axes_.end()) it = axes_.emplace(std::string(name), AxisValue{}).first;
    return it->second;
}

// The order is a contract with follow_axes: the bindings, in step with the KeyAxes values, then
// the stick routes that no binding names, then the three view axes. With only "Horizontal" bound,
// index 0 is Horizontal, 1 Vertical, 2 Brake and 3 to 5 the view.
void Input::set_up_device_axes() {
    device_axes_.clear();
    for (const AxisBinding& b : key_axes_->bindings())
        device_axes_.push_back({b.axis, &axis_slot(b.axis), 0});
    first_unbound_route_ = device_axes_.size();
    for (const StickRoute& r : kStickRoutes) {
        bool bound = false;
        for (const AxisBinding& b : key_axes_->bindings())
            bound = bound || b.axis == r.axis;
        // A bound route already gets its stick in the bindings' loop. A second entry for the same
        // slot would write 0 on letting go of the stick, over the keys' value.
        if (!bound) device_axes_.push_back({std::string(r.axis), &axis_slot(r.axis), 0});
    }
    for (const char* look : {"Mouse X", "Mouse Y", "Mouse ScrollWheel"})
        device_axes_.push_back({look, &axis_slot(look), 0});
}

// Writes while the device moves and once more when it returns to rest, then leaves the slot to
// SetAxis. Values of 0.5, 0, 0 write 0.5, then 0, then nothing.
void Input::write_moving(DeviceAxis& axis, float v, InputDevice device) {
    if (v != 0 || axis.written != 0) {
        axis.value->value = v;
        axis.value->device = v != 0 ? device : InputDevice::None;
    }
    axis.written = v;
}

void Input::follow_axes(double dt) {
    // Bound keys, with a pushed stick or trigger over them.
    const std::vector<float>& keys = key_axes_->Advance(held_, dt);
    size_t i = 0;
    for (; i < first_unbound_route_; ++i) {
        float v = keys[i];
        InputDevice device = InputDevice::Keyboard;
        if (const float a = GamepadValue(device_axes_[i].name); a != 0) {
            v = a;
            device = InputDevice::Gamepad;
        }
        write_moving(device_axes_[i], v, device);
    }
    // Stops three entries short of the end, which leaves i at "Mouse X" for the writes below.
    for (; i + 3 < device_axes_.size(); ++i)
        write_moving(device_axes_[i], GamepadValue(device_axes_[i].name), InputDevice::Gamepad);
    // The view: drags of pointers that no on-screen control follows, and the right stick.
    Vector2 drag;
    for (const Pointer& p : pointers_)
        if (!p.claimed) drag = drag + (p.position - p.last_position);
    // The stick gives a rate, so it is scaled by time: fully pushed at a look rate of 30 for 0.02
    // s it adds 0.6. A drag is already the distance moved in this frame and takes no dt.
    const float step = static_cast<float>(std::max(0.0, dt)) * look_rate_;
    const float rx = stick(GamepadAxis::RightX), ry = stick(GamepadAxis::RightY);
    const InputDevice look = rx != 0 || ry != 0 ? InputDevice::Gamepad : InputDevice::Pointer;
    write_moving(device_axes_[i], drag.x * drag_step_ + rx * step, look);
    write_moving(device_axes_[i + 1], -drag.y * drag_step_ + ry * step, look);
    write_moving(device_axes_[i + 2], scroll_ * wheel_step_, InputDevice::Pointer);
}

void Input::BeginFrame(double dt) {
    taps_.clear();
    down_.clear();
    up_.clear();
    scroll_ = 0;
    // Pointers that went up last frame are gone; the others start the frame where they are.
    std::erase_if(pointers_, [](const Pointer& p) { return !p.held; });
    for (Pointer& p : pointers_) {
        p.went_down = false;
        p.last_position = p.position;
    }
    // Keys pressed for last frame only go up after this frame's events, unless one holds them.
    releasing_ = std::move(release_next_);
    // A moved-from set has no promised content, and the events below fill this one again for the
    // next frame.
    release_next_.clear();
    // Taken out first: what is queued while they apply waits for the next frame.
    std::vector<InputEvent> events;
    events.swap(pending_);
    for (const InputEvent& ev : events)
        apply(ev);
    // What is left here was not pressed again this frame. Erasing from held_ first gives an up
    // only to keys that were really held.
    for (KeyCode k : releasing_)
        if (held_.erase(k)) up_.insert(k);
    releasing_.clear();
    // Comes last so that the axes see this frame's keys, pointers and scroll.
    follow_axes(dt);
}

std::span<const EnumName<KeyCode>> enum_names(KeyCode) {
    // Built from the input service's own names so the two can never disagree.
    static const std::vector<EnumName<KeyCode>> names = [] {
        std::vector<EnumName<KeyCode>> out;
        // Counts on KeyCode running from 0 to DPadRight without gaps; a value missing from the
        // name table would be listed as "None".
        for (int i = 0; i <= static_cast<int>(KeyCode::DPadRight); ++i) {
            auto key = static_cast<KeyCode>(i);
            out.push_back({key, key_name(key).data()});
        }
        return out;
    }();
    return names;
}

// --- Keys bound to axes ------------------------------------------------------------------------

KeyAxes::KeyAxes(std::vector<AxisBinding> bindings, AxisFollow follow)
    : bindings_(std::move(bindings)), follow_(follow), values_(bindings_.size(), 0.0f) {}

namespace {

// "W,UpArrow" -> the keys; false on an unknown name.
bool parse_keys(const std::string& text, std::vector<KeyCode>& out, std::string& bad) {
    std::stringstream in(text);
    for (std::string name; std::getline(in, name, ',');) {
        name.erase(0, name.find_first_not_of(' '));
        // For a name of spaces only, the line above erases everything; here npos + 1 wraps to 0,
        // which is valid on the empty string, and the name is then skipped.
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.empty()) continue;
        KeyCode k = key_from_name(name);
        if (k == KeyCode::None) {
            bad = name;
            return false;
        }
        out.push_back(k);
    }
    return true;
}

// Takes numbers above 0 and up to a million, with nothing after them; `out` is untouched on
// failure.
bool positive_number(const std::string& text, float& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

std::optional<KeyAxes> KeyAxes::FromSettings(const Settings& settings, std::string& error) {
    std::vector<AxisBinding> bindings;
    const std::string prefix = "input.axis.";
    for (const auto& [key, value] : settings.all()) {
        // True when the key does not start with the prefix, so other settings are passed over.
        if (key.rfind(prefix, 0) != 0) continue;
        AxisBinding b;
        b.axis = key.substr(prefix.size());
        const size_t split = value.find(';');
        std::string bad;
        // Exactly one semicolon is needed, but either side may be empty: "W;" binds a positive key
        // alone.
        if (b.axis.empty() || split == std::string::npos ||
            value.find(';', split + 1) != std::string::npos) {
            error = key + ": takes \"POSITIVE KEYS;NEGATIVE KEYS\", got \"" + value + "\"";
            return std::nullopt;
        }
        if (!parse_keys(value.substr(0, split), b.positive, bad) ||
            !parse_keys(value.substr(split + 1), b.negative, bad)) {
            error = key + ": unknown key '" + bad + "'";
            return std::nullopt;
        }
        bindings.push_back(std::move(b));
    }
    AxisFollow follow;
    if (!positive_number(settings.Get("input.sensitivity", "3"), follow.sensitivity)) {
        error = "input.sensitivity: takes a positive number";
        return std::nullopt;
    }
    if (!positive_number(settings.Get("input.gravity", "3"), follow.gravity)) {
        error = "input.gravity: takes a positive number";
        return std::nullopt;
    }
    follow.snap = settings.GetBool("input.snap", true);
    return KeyAxes(std::move(bindings), follow);
}

// Moves the axes on just as Advance does, so calling both for one frame would step them twice.
std::vector<std::pair<std::string, float>> KeyAxes::Update(const std::set<KeyCode>& held,
                                                           double dt) {
    const std::vector<float>& values = Advance(held, dt);
    std::vector<std::pair<std::string, float>> out;
    for (size_t i = 0; i < bindings_.size(); ++i)
        out.emplace_back(bindings_[i].axis, values[i]);
    return out;
}

// Moves each value towards the side whose keys are held. The returned reference is to the stored
// values, in binding order, and the next call changes them. A negative dt counts as 0.
const std::vector<float>& KeyAxes::Advance(const std::set<KeyCode>& held, double dt) {
    auto any_held = [&](const std::vector<KeyCode>& keys) {
        return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return held.count(k) > 0; });
    };
    const float step = static_cast<float>(std::max(0.0, dt));
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const AxisBinding& b = bindings_[i];
        const float target =
            (any_held(b.positive) ? 1.0f : 0.0f) - (any_held(b.negative) ? 1.0f : 0.0f);
        float& v = values_[i];
        if (target == 0) {
            // Back to rest.
            const float fall = follow_.gravity * step;
            // The test against `fall` stops the value from passing zero. At gravity 3 and dt 0.1
            // the fall is 0.3: 0.5 becomes 0.2, and then 0.
            v = std::fabs(v) <= fall ? 0.0f : v - std::copysign(fall, v);
        } else {
            // With snap, reversing starts from zero: -0.6 with a positive key, sensitivity 3 and
            // dt 0.1 becomes 0.3, where without snap it would be -0.3.
            if (follow_.snap && v * target < 0) v = 0;
            v = std::clamp(v + target * follow_.sensitivity * step, -1.0f, 1.0f);
        }
    }
    return values_;
}

}  // namespace platform
