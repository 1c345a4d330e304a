#include "platform/ui/sprites.h"

#include <algorithm>

namespace platform {

namespace {
// Sorted, for the binary search.
constexpr std::string_view kSprites[] = {
    "bike_brake",
    "bike_throttle",
    "briefing_panel",
    "button",
    "button_outline",
    "consent_panel",
    "depot",
    "fader",
    "fire_button",
    "goal",
    "handlebar",
    "joystick",
    "level_select_background",
    "loading_background",
    "loading_overlay",
    "lock",
    "lock_level1",
    "lock_level10",
    "lock_level2",
    "lock_level3",
    "lock_level4",
    "lock_level5",
    "lock_level6",
    "lock_level7",
    "lock_level8",
    "lock_level9",
    "look_pad",
    "menu_background",
    "minimap_frame",
    "objective",
    "panel",
    "pedal_brake",
    "pedal_gas",
    "player_arrow",
    "please_wait",
    "progress_fill",
    "progress_frame",
    "prompt_panel",
    "splash_background",
    "steering_wheel",
    "studio_logo",
};
}  // namespace

std::span<const std::string_view> SpriteNames() {
    return kSprites;
}

bool IsKnownSprite(std::string_view name) {
    return std::binary_search(std::begin(kSprites), std::end(kSprites), name);
}

}  // namespace platform
