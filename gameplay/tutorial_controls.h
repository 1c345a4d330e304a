#pragma once
// TutorialControls: reports the player's own actions to the level's `Tutorial`. Each axis or key
// is watched for its press (an axis leaving zero, a key going down) and the matching step handler
// is called once for that press, never on every frame it is held. The buttons (briefing, pause,
// minimap) call their handlers through their own scene bindings.

#include <string>
#include <vector>

#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/services/input.h"

namespace game {

class Tutorial;

class TutorialControls : public platform::Component {
  public:
    platform::Ref<Tutorial> tutorial;  // receives the step calls
    // CharacterMove: accelerate or reverse, whichever control moves the axis.
    std::string moveAxis = "Vertical";
    // CharacterRotate: steering by keys or stick, or by the on-screen wheel.
    std::string steerAxis = "Horizontal";
    std::string wheelAxis = "SteeringWheel";
    // PickUpCar: the brake.
    std::string brakeAxis = "Brake";
    // GunAimSet: looking around (a drag or the look pad).
    std::string lookAxisX = "Mouse X";
    std::string lookAxisY = "Mouse Y";
    // ShootFire: the fire axis (its keys, F and Left Ctrl by default, a controller's X, or the
    // on-screen fire button), or a key of its own (none by default: Space is the brake's).
    std::string fireAxis = "Fire1";
    platform::KeyCode fireKey = platform::KeyCode::None;

    template <class V>
    void fields(V& v) {
        v("tutorial", tutorial);
        v("moveAxis", moveAxis);
        v("steerAxis", steerAxis);
        v("wheelAxis", wheelAxis);
        v("brakeAxis", brakeAxis);
        v("lookAxisX", lookAxisX);
        v("lookAxisY", lookAxisY);
        v("fireAxis", fireAxis);
        v("fireKey", fireKey);
    }

    void Start() override;
    void Update() override;
    void Lint(std::vector<std::string>& problems) const override;

  private:
    // One watched control: its axes and whether any of them was off zero last frame.
    struct Watch {
        std::vector<const std::string*> axes;
        void (Tutorial::*step)();
        bool was_on = false;
    };
    std::vector<Watch> watches_;
};

}  // namespace game
