/*
 * Turns input queued between frames into per-frame key and pointer state, and held keys into
 * smoothed axis values. The pointer calls only append events; BeginFrame applies what was queued
 * in a fixed order and rebuilds the sets of keys that went down or up, so it has to run before a
 * frame reads them. KeyAxes stands apart: FromSettings builds it from text settings, and Update
 * moves one stored value per binding according to the held keys it is passed.
 */
#include "platform/services/input.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/services/settings.h"

namespace platform {

namespace {
// Both lookups below scan this table, so a key without an entry cannot be parsed and prints as
// "None".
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
};
}  // namespace

KeyCode key_from_name(std::string_view name) {
    if (name.empty()) return KeyCode::None;
    for (auto& [k, n] : kKeyNames)
        if (n == name) return k;
    // None doubles as the failure result: a caller cannot tell the name "None" from an unknown
    // one.
    return KeyCode::None;
}

std::string_view key_name(KeyCode key) {
    for (auto& [k, n] : kKeyNames)
        if (k == key) return n;
    return "None";
}

float Input::GetAxis(std::string_view name) const {
    auto it = axes_.find(name);
    // An axis with no stored value reads as being at rest.
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::PointerDown(int id, Vector2 p) {
    pointer_events_.push_back({PointerEvent::Kind::Down, id, p});
}
void Input::PointerMove(int id, Vector2 p) {
    pointer_events_.push_back({PointerEvent::Kind::Move, id, p});
}
void Input::PointerUp(int id, Vector2 p) {
    pointer_events_.push_back({PointerEvent::Kind::Up, id, p});
}

void Input::BeginFrame() {
    taps_.clear();
    // Swapping with the list just cleared publishes the queued taps and leaves the queue empty for
    // the next frame.
    taps_.swap(queued_taps_);
    // Pointers that went up last frame are gone; the queued events apply in order.
    std::erase_if(pointers_, [](const Pointer& ptr) { return !ptr.held; });
    // went_up needs no reset here: it is set only together with held = false, and those pointers
    // were just erased.
    for (Pointer& ptr : pointers_)
        ptr.went_down = false;
    for (const PointerEvent& ev : pointer_events_) {
        auto it = std::find_if(pointers_.begin(), pointers_.end(),
                               [&](const Pointer& ptr) { return ptr.id == ev.id; });
        switch (ev.kind) {
            case PointerEvent::Kind::Down:
                // A Down for an id already present restarts that pointer in place, so an id never
                // appears twice.
                if (it == pointers_.end()) it = pointers_.insert(pointers_.end(), Pointer{});
                *it = Pointer{ev.id, ev.p, ev.p, true, true, false};
                break;
            case PointerEvent::Kind::Move:
                if (it != pointers_.end() && it->held) it->position = ev.p;
                break;
            case PointerEvent::Kind::Up:
                // Down and Up queued for the same frame still show the press: the pointer stays
                // listed, no longer held, until the next BeginFrame erases it.
                if (it != pointers_.end() && it->held) {
                    it->position = ev.p;
                    it->held = false;
                    it->went_up = true;
                }
                break;
        }
    }
    pointer_events_.clear();
    down_.clear();
    up_.clear();
    // Last frame's taps go up now.
    for (KeyCode k : tap_) {
        // A tapped key that is queued again stays held, so without a queued release it reports
        // neither an up nor a new down.
        if (!queued_.count(k) && !queued_hold_.count(k)) {
            held_.erase(k);
            up_.insert(k);
        }
    }
    tap_.clear();
    // Releases go before presses, so a held key released and pressed again between two frames
    // lands in both up_ and down_ and ends held. Releasing a key that is not held reports nothing.
    for (KeyCode k : queued_release_) {
        if (held_.erase(k)) up_.insert(k);
    }
    for (KeyCode k : queued_) {
        if (!held_.count(k)) down_.insert(k);
        held_.insert(k);
        // Remembered so the next call can let it go: a tap applied in frame 5 is down and held in
        // 5, then up in 6.
        tap_.insert(k);
    }
    for (KeyCode k : queued_hold_) {
        if (!held_.count(k)) down_.insert(k);
        held_.insert(k);
    }
    queued_.clear();
    queued_hold_.clear();
    queued_release_.clear();
}

std::span<const EnumName<KeyCode>> enum_names(KeyCode) {
    // Built from the input service's own names so the two can never disagree.
    static const std::vector<EnumName<KeyCode>> names = [] {
        std::vector<EnumName<KeyCode>> out;
        for (int i = 0; i <= static_cast<int>(KeyCode::Mouse2); ++i) {
            auto key = static_cast<KeyCode>(i);
            // data() drops the length, but the names are string literals, so a terminating zero
            // still marks the end.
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
        name.erase(name.find_last_not_of(' ') + 1);
        // Blank pieces are skipped: "W,,S" gives two keys, and an empty text succeeds with none,
        // so an axis may have keys on one side only.
        if (name.empty()) continue;
        KeyCode k = key_from_name(name);
        // This also rejects the literal name "None".
        if (k == KeyCode::None) {
            bad = name;
            return false;
        }
        out.push_back(k);
    }
    return true;
}

bool positive_number(const std::string& text, float& out) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "3x"; the range check refuses zero, negatives
    // and anything above 1e6.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v <= 0 || v > 1e6) return false;
    out = static_cast<float>(v);
    return true;
}

}  // namespace

std::optional<KeyAxes> KeyAxes::FromSettings(const Settings& settings, std::string& error) {
    std::vector<AxisBinding> bindings;
    const std::string prefix = "input.axis.";
    for (const auto& [key, value] : settings.all()) {
        if (key.rfind(prefix, 0) != 0) continue;
        AxisBinding b;
        b.axis = key.substr(prefix.size());
        const size_t split = value.find(';');
        std::string bad;
        // Exactly one ';' is required: "D,RightArrow;A" gives two positive keys and one negative.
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

std::vector<std::pair<std::string, float>> KeyAxes::Update(const std::set<KeyCode>& held,
                                                           double dt) {
    auto any_held = [&](const std::vector<KeyCode>& keys) {
        return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return held.count(k) > 0; });
    };
    // A negative dt counts as zero, so values hold still instead of moving the wrong way.
    const float step = static_cast<float>(std::max(0.0, dt));
    std::vector<std::pair<std::string, float>> out;
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const AxisBinding& b = bindings_[i];
        // Keys held on both sides cancel to 0, and the axis falls back as if none were held.
        const float target =
            (any_held(b.positive) ? 1.0f : 0.0f) - (any_held(b.negative) ? 1.0f : 0.0f);
        float& v = values_[i];
        if (target == 0) {
            // Back to rest.
            const float fall = follow_.gravity * step;
            // Within one step of zero the value lands on zero instead of swinging past it: with
            // gravity 3 and dt 0.1, 0.2 becomes 0 and 1 becomes 0.7.
            v = std::fabs(v) <= fall ? 0.0f : v - std::copysign(fall, v);
        } else {
            // With snap, a reversal starts from zero: at -0.5 with target 1, sensitivity 3 and dt
            // 0.1, the result is 0.3 rather than -0.2.
            if (follow_.snap && v * target < 0) v = 0;
            v = std::clamp(v + target * follow_.sensitivity * step, -1.0f, 1.0f);
        }
        out.emplace_back(b.axis, v);
    }
    return out;
}

}  // namespace platform
