#pragma once
// KeyPressPaused: four keys that set the game-time scale directly (freeze, two slow-motion
// speeds, normal speed). No panel is shown and audio is left alone.

#include <span>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/services/input.h"

namespace game {

class KeyPressPaused : public platform::Component {
  public:
    platform::KeyCode motionSlow0 = platform::KeyCode::Alpha7;   // scale 0
    platform::KeyCode motionSlow1 = platform::KeyCode::Alpha8;   // scale 0.05
    platform::KeyCode motionMedium = platform::KeyCode::Alpha9;  // scale 0.3
    platform::KeyCode motionFast = platform::KeyCode::Alpha0;    // scale 1

    template <class V>
    void fields(V& v) {
        v("motionSlow0", motionSlow0);
        v("motionSlow1", motionSlow1);
        v("motionMedium", motionMedium);
        v("motionFast", motionFast);
    }

    // Only the first key (in field order) that went down this frame counts.
    void Update() override;
};

}  // namespace game
