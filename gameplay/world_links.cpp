/*
 * Forwards requests to the platform's vehicle controller, camera and minimap; the two target
 * setters look the component up on the holder at each call and change nothing when it is absent,
 * leaving the false result to the caller.
 */
#include "gameplay/world_links.h"

#include "platform/world/camera.h"
#include "platform/world/minimap.h"
#include "platform/world/vehicle.h"

namespace game::world_links {

void EnableSteeringWheel() {
    platform::VehicleController::SetSteeringWheel(true);
}

bool SetCameraTarget(platform::GameObject& holder, platform::GameObject& target) {
    auto* camera = holder.GetComponent<platform::VehicleCamera>();
    if (!camera) return false;
    camera->SetTarget(&target);
    return true;
}

bool SetMinimapTarget(platform::GameObject& holder, platform::GameObject& target) {
    auto* minimap = holder.GetComponent<platform::Minimap>();
    if (!minimap) return false;
    minimap->SetTarget(&target);
    return true;
}

}  // namespace game::world_links
