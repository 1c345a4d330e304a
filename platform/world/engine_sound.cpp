/*
 * Sets the pitch of the object's AudioSource each update from the speed of the VehicleController
 * beside it.
 */
#include "platform/world/engine_sound.h"

#include <cmath>

#include "platform/math/math.h"
#include "platform/scene_io/register.h"
#include "platform/services/audio.h"
#include "platform/world/vehicle.h"

namespace platform {

PATROL_COMPONENT(EngineSound, t) {}

float EngineSound::pitch_for(float speed, float max_speed) const {
    float share = 0;
    // Checking the top speed first avoids dividing by zero. With the default pitches, -12.5 of 25
    // gives a share of 0.5 and a pitch of 1.3.
    if (std::isfinite(speed) && std::isfinite(max_speed) && max_speed > 0)
        share = mathf::Clamp(std::fabs(speed) / max_speed, 0.0f, 1.0f);
    return idlePitch + (topPitch - idlePitch) * share;
}

void EngineSound::Update() {
    AudioSource* src = gameObject().GetComponent<AudioSource>();
    VehicleController* car = gameObject().GetComponent<VehicleController>();
    // With either component absent the pitch stays as it was.
    if (!src || !car) return;
    src->pitch = pitch_for(car->forwardSpeed(), car->maxSpeed);
}

void EngineSound::CheckLoaded(std::vector<std::string>& problems) const {
    // The two checks are independent, so one object can report both problems.
    if (!gameObject().GetComponent<VehicleController>())
        problems.push_back("an engine sound needs a VehicleController on its own object");
    if (!gameObject().GetComponent<AudioSource>())
        problems.push_back("an engine sound needs an AudioSource on its own object");
}

}  // namespace platform
