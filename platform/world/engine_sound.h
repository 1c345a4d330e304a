#pragma once
// The engine's hum follows the vehicle: each frame the AudioSource on this object gets a pitch
// from the VehicleController's speed on this object, from `idlePitch` at rest rising linearly to
// `topPitch` at the vehicle's top speed (backwards counts as forwards). Playing the clip is the
// source's own matter (`playOnAwake`, `loop`).

#include <string>
#include <vector>

#include "platform/core/object.h"

namespace platform {

class EngineSound final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    float idlePitch = 0.8f;  // pitch standing still
    float topPitch = 1.8f;   // pitch at the vehicle's maxSpeed and above

    template <class V>
    void fields(V& v) {
        v("idlePitch", idlePitch);
        v("topPitch", topPitch);
    }

    // The pitch for a speed, given the vehicle's top speed; a bad number reads as standing.
    float pitch_for(float speed, float max_speed) const;

    void Update() override;
    // Needs a VehicleController and an AudioSource on its own object.
    void CheckLoaded(std::vector<std::string>& problems) const override;
};

}  // namespace platform
