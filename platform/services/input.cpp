#include "platform/services/input.h"

#include <algorithm>
#include <vector>

#include <utility>

namespace platform {

namespace {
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
    return KeyCode::None;
}

std::string_view key_name(KeyCode key) {
    for (auto& [k, n] : kKeyNames)
        if (k == key) return n;
    return "None";
}

float Input::GetAxis(std::string_view name) const {
    auto it = axes_.find(name);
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
    taps_.swap(queued_taps_);
    // Pointers that went up last frame are gone; the queued events apply in order.
    std::erase_if(pointers_, [](const Pointer& ptr) { return !ptr.held; });
    for (Pointer& ptr : pointers_)
        ptr.went_down = false;
    for (const PointerEvent& ev : pointer_events_) {
        auto it = std::find_if(pointers_.begin(), pointers_.end(),
                               [&](const Pointer& ptr) { return ptr.id == ev.id; });
        switch (ev.kind) {
            case PointerEvent::Kind::Down:
                if (it == pointers_.end()) it = pointers_.insert(pointers_.end(), Pointer{});
                *it = Pointer{ev.id, ev.p, ev.p, true, true, false};
                break;
            case PointerEvent::Kind::Move:
                if (it != pointers_.end() && it->held) it->position = ev.p;
                break;
            case PointerEvent::Kind::Up:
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
        if (!queued_.count(k) && !queued_hold_.count(k)) {
            held_.erase(k);
            up_.insert(k);
        }
    }
    tap_.clear();
    for (KeyCode k : queued_release_) {
        if (held_.erase(k)) up_.insert(k);
    }
    for (KeyCode k : queued_) {
        if (!held_.count(k)) down_.insert(k);
        held_.insert(k);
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
            out.push_back({key, key_name(key).data()});
        }
        return out;
    }();
    return names;
}

}  // namespace platform
