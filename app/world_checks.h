#pragma once
// The gameplay scene's town, as the checks see it: where the streets are and what is solid.
// `patrol lint` reports level places inside buildings, objectives that touch no street, pavement
// or square, start points and beacons standing off them, barrier arms that cannot lift and
// hidden templates that code copies; the route test uses the same areas while the levels are
// driven.

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace app {

struct TownBox {
    std::string name;  // the object's path
    platform::Bounds bounds;
};

// Where vehicles may drive: each street's asphalt ("…Asphalt" under "TownStreets").
std::vector<TownBox> street_areas(platform::Engine& engine);
// Where people may walk besides the streets: the paved squares ("…Square" under "TownStreets").
std::vector<TownBox> square_areas(platform::Engine& engine);
// The pavements beside the streets ("…Pavement…" under "TownStreets").
std::vector<TownBox> pavement_areas(platform::Engine& engine);
// What nothing may pass through: the static, solid box colliders of the town (buildings, walls,
// barriers, stalls, shelters).
std::vector<TownBox> solid_boxes(platform::Engine& engine);

// Whether (x, z) lies on one of `areas` (seen from above).
bool on_area(const std::vector<TownBox>& areas, float x, float z, float margin = 0);

// The world rules of the gameplay scene, as lint problems (without the scene's name).
void check_world(platform::Engine& engine, std::vector<std::string>& problems);

}  // namespace app
