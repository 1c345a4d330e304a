#pragma once
// Cameras, headless: where a camera is, what it looks at and what its view contains, so that
// renderers can tell whether they are seen; and the vehicle follow camera.

#include <cstdint>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"  // Bounds

namespace platform {

// ---------------------------------------------------------------------------------------------
// Camera: a perspective view along its object's forward axis.
// ---------------------------------------------------------------------------------------------

class Camera final : public Component {
  public:
    // The tag that makes a camera the main one.
    static constexpr const char* kMainCameraTag = "MainCamera";

    float fieldOfView = 60;       // vertical, degrees
    float aspect = 16.0f / 9.0f;  // width / height
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;  // draw order among cameras (higher on top)

    template <class V>
    void fields(V& v) {
        v("fieldOfView", fieldOfView);
        v("aspect", aspect);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("depth", depth);
    }

    // The first active, enabled camera tagged "MainCamera", else the first active, enabled
    // camera, in scene order; null when there is none. What scripts mean by the main camera.
    static Camera* main();
    // The camera a window draws: the active, enabled camera with the highest `depth`; among
    // equal depths the one enabled most recently, so a camera switched on later is seen even
    // while an earlier one was left on. Null when there is none.
    static Camera* drawn();
    // Every active, enabled camera, in scene order.
    static std::vector<Camera*> allCameras();

    // (0, 0) bottom left to (1, 1) top right of the view; z is the distance in front of the
    // camera (negative behind it).
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // Whether any part of `box` may lie inside the view (a conservative test: a box near a
    // corner of the view can read as seen).
    bool InView(const Bounds& box) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    uint64_t enabled_order_ = 0;  // when it last became active and enabled (larger is later)
};

// ---------------------------------------------------------------------------------------------
// VehicleCamera: follows a car from behind and above, looking at it. A vehicle of another size
// (a bus) carries a VehicleCameraFraming with its own distance, height and look height, which
// the camera uses while it follows that vehicle.
//
// It keeps out of what stands still between it and the car (walls, buildings, trees): a ray
// from the point looked at towards the camera's place; when it strikes a collider without a
// body (not the car itself, nor a passing car or person) the camera moves in at once to
// `clearance` short of it, and eases back out at `easeOut` of the way per second once the view
// is free again.
// ---------------------------------------------------------------------------------------------

class VehicleCameraFraming final : public Component {
  public:
    float distance = 6;
    float height = 2.5f;
    float lookHeight = 1;

    template <class V>
    void fields(V& v) {
        v("distance", distance);
        v("height", height);
        v("lookHeight", lookHeight);
    }
};

class VehicleCamera final : public Component {
  public:
    Ref<GameObject> target;     // the car followed
    float distance = 6;         // behind the car, along its flattened heading
    float height = 2.5f;        // above the car
    float lookHeight = 1;       // the point looked at, above the car's pivot
    float positionDamping = 5;  // how fast the camera closes on its place (per second)
    // Looking round the car: the look axis (a mouse drag, a finger's drag, the right stick)
    // swings the camera about it, `lookSpeed` degrees per unit; a second after the last look it
    // swings back behind at `lookReturn` degrees a second. An empty axis: no looking round.
    std::string lookAxis = "Mouse X";
    float lookSpeed = 3;
    float lookReturn = 90;
    bool keepOut = true;     // pulls in before what stands between it and the car
    float clearance = 0.4f;  // kept from a surface struck, along the ray
    float easeOut = 2;       // share of the way back out per second, once the view is free

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("distance", distance);
        v("height", height);
        v("lookHeight", lookHeight);
        v("positionDamping", positionDamping);
        v("lookAxis", lookAxis);
        v("lookSpeed", lookSpeed);
        v("lookReturn", lookReturn);
        v("keepOut", keepOut);
        v("clearance", clearance);
        v("easeOut", easeOut);
    }

    // Follows `car` from now on; the camera jumps to its place behind it at the next update.
    void SetTarget(GameObject* car);
    GameObject* Target() const { return target.get(); }
    // Where the camera is heading for behind the target now (turned by the look).
    Vector3 WantedPosition() const;
    // How far the look has swung it round the car (degrees, clockwise from above).
    float lookYaw() const { return look_yaw_; }

    void LateUpdate() override;

  private:
    struct Framing {
        float distance, height, lookHeight;
    };
    Framing framing() const;  // the target's own framing, else this camera's fields
    // How far from `look` towards `place` the camera may stand: the distance to the first still
    // collider struck, less the clearance; the whole way when nothing is struck.
    float free_reach(GameObject& car, Vector3 look, Vector3 place) const;

    Id placed_for_;  // the target the camera last stood behind
    Vector3 heading_ = Vector3::forward();
    float look_yaw_ = 0;
    double last_look_ = -1e9;  // unscaled time of the last look
    Vector3 rest_;             // where the camera would be with nothing in the way (damped)
    float reach_ = -1;         // how far out from the look point it stands now; < 0: not yet set
};

}  // namespace platform
