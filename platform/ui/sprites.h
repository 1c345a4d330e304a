#pragma once
// The sprites the UI knows by name. Each is a simple shape (a rounded panel or button, an
// outline, a lock, an icon, a gauge) that a drawing back end makes at start-up; a name not in
// this list is a lint problem and draws as a plain rectangle in the image's colour.

#include <span>
#include <string_view>

namespace platform {

// Every sprite name, sorted.
std::span<const std::string_view> SpriteNames();
bool IsKnownSprite(std::string_view name);

}  // namespace platform
