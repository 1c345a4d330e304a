#pragma once
// The few things the gameplay manager asks of the world's ready-made parts (vehicle controller,
// follow camera, minimap), kept in one place so the manager's set-up reads as its table.

#include "platform/core/object.h"

namespace game::world_links {

// The vehicle controller's global "steer with the on-screen wheel" setting, switched on.
void EnableSteeringWheel();
// Hands `target` to the vehicle follow camera on `holder`; false when `holder` carries none.
bool SetCameraTarget(platform::GameObject& holder, platform::GameObject& target);
// Makes the minimap on `holder` track `target`; false when `holder` carries none.
bool SetMinimapTarget(platform::GameObject& holder, platform::GameObject& target);

}  // namespace game::world_links
