#pragma once
// ThirdPersonController: a person the player walks, seen from behind and above.
//
// It reads the input service's axes, whatever device gives them:
//   * keys (the axes' values came from the keyboard): moveY walks forward and back along the
//     person's heading, moveX turns the person at `turnSpeed`; the view stays behind, swinging
//     back there at `viewFollow` while the keys walk;
//   * a stick or an on-screen joystick (any other device): the person walks in the direction
//     pushed, relative to the view, turning to face it at `faceSpeed`, as fast as pushed;
//   * the look axes (a mouse drag, the look pad, the right stick) turn the view about the person
//     and tilt it, `lookSpeed` degrees per unit, within `minPitch`..`maxPitch`.
// The run axis, off 0, takes the speed from `walkSpeed` towards `runSpeed`.
//
// It moves the object through its CharacterController (so walls and kerbs stop it and gravity
// holds it on the ground), in physics steps, so that arrivals in trigger volumes come in the same
// order run after run. An Animation on the object plays `walkClip` while it walks and `idleClip`
// while it stands. The `camera` object, if set, is placed each frame behind and above it, drawn
// in short of anything solid between it and the person.

#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class ThirdPersonController final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    std::string moveXAxis = "Horizontal";
    std::string moveYAxis = "Vertical";
    std::string lookXAxis = "Mouse X";
    std::string lookYAxis = "Mouse Y";
    std::string runAxis = "Run";
    float walkSpeed = 2.5f;  // units a second
    float runSpeed = 5.5f;
    float turnSpeed = 150;   // degrees a second, turning by keys
    float faceSpeed = 540;   // degrees a second, turning to face where a stick walks
    float lookSpeed = 3;     // degrees per unit of the look axes
    float viewFollow = 120;  // degrees a second, the view swinging back behind
    Ref<GameObject> camera;  // placed behind and above; empty: none
    float cameraDistance = 4;
    float cameraPitch = 15;  // degrees down, at the start
    float minPitch = -5, maxPitch = 50;
    float lookHeight = 1.5f;  // the point the camera looks at, above the object's feet
    std::string walkClip = "walk";
    std::string idleClip = "idle";

    template <class V>
    void fields(V& v) {
        v("moveXAxis", moveXAxis);
        v("moveYAxis", moveYAxis);
        v("lookXAxis", lookXAxis);
        v("lookYAxis", lookYAxis);
        v("runAxis", runAxis);
        v("walkSpeed", walkSpeed);
        v("runSpeed", runSpeed);
        v("turnSpeed", turnSpeed);
        v("faceSpeed", faceSpeed);
        v("lookSpeed", lookSpeed);
        v("viewFollow", viewFollow);
        v("camera", camera);
        v("cameraDistance", cameraDistance);
        v("cameraPitch", cameraPitch);
        v("minPitch", minPitch);
        v("maxPitch", maxPitch);
        v("lookHeight", lookHeight);
        v("walkClip", walkClip);
        v("idleClip", idleClip);
    }

    // --- State, for tests and drawing. ------------------------------------------------------
    // The view's heading and tilt (degrees).
    float viewYaw() const { return view_yaw_; }
    float viewPitch() const { return view_pitch_; }
    // The speed the last step asked for (units a second).
    float speed() const { return speed_; }

    void OnEnable() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    // It needs a CharacterController on its own object.
    void CheckLoaded(std::vector<std::string>& problems) const override;

  private:
    void face_view_behind();
    void play(const std::string& clip);

    float view_yaw_ = 0, view_pitch_ = 15;
    float speed_ = 0;
    bool looked_ = false;  // the look axes moved this frame
    std::string playing_;
};

}  // namespace platform
