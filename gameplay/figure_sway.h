#pragma once
// FigureSway: moves a person's figure (a child renderer of the walking object) by its state:
// walking sways it a few degrees from side to side and bobs it slightly; standing keeps it
// upright at its rest height. The state is the parent's speed over the ground, and an Animator on
// the parent, if any, gets it as its "Speed" parameter.

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace game {

class FigureSway : public platform::Component {
  public:
    float swayDegrees = 4.0f;  // side-to-side lean while walking
    float bob = 0.06f;         // up-and-down while walking
    float stepRate = 9.0f;     // radians of the sway cycle per second
    float walkSpeed = 0.3f;    // the parent's speed from which the figure walks

    template <class V>
    void fields(V& v) {
        v("swayDegrees", swayDegrees);
        v("bob", bob);
        v("stepRate", stepRate);
        v("walkSpeed", walkSpeed);
    }

    void Start() override;
    void Update() override;

    bool walking() const { return walking_; }

  private:
    platform::Vector3 rest_;  // the figure's local position at rest
    platform::Vector3 last_;  // the parent's position last frame
    double phase_ = 0;
    bool walking_ = false;
};

}  // namespace game
