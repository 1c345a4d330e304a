/*
 * Drives a vehicle by rewriting its Rigidbody's velocity from throttle, brake and steering. Each
 * FixedUpdate first settles the inputs, then copies them to the wheels, and last calls drive() if
 * the body can move. drive() splits the velocity into forward, sideways and vertical parts,
 * changes the first two, sets the turn rate and writes the result back. Values given to SetInputs
 * are stored apart from the inputs in use, so they survive while driving is disabled.
 */
#include "platform/world/vehicle.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/input.h"

namespace platform {

PATROL_COMPONENT(VehicleController, t) {}

namespace {
bool g_steering_wheel = false;

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}
float clamp_input(float v, float lo, float hi) {
    // NaN and infinity become 0 before clamping, so a bad input reads as released rather than as
    // full.
    return mathf::Clamp(finite_or(v, 0), lo, hi);
}
float rate(float v) {
    // A rate of zero leaves MoveTowards with no step, so a bad or negative setting holds the speed
    // instead of pushing it the wrong way.
    return std::isfinite(v) && v > 0 ? v : 0.0f;
}
}  // namespace

void VehicleController::SetSteeringWheel(bool on) {
    g_steering_wheel = on;
}
bool VehicleController::SteeringWheel() {
    return g_steering_wheel;
}

void VehicleController::SetInputs(float throttle, float brake, float steering) {
    set_throttle_ = clamp_input(throttle, -1, 1);
    set_brake_ = clamp_input(brake, 0, 1);
    set_steering_ = clamp_input(steering, -1, 1);
}

const std::string& VehicleController::steeringAxisName() const {
    return g_steering_wheel ? wheelAxis : steerAxis;
}

Rigidbody* VehicleController::body() const {
    return gameObject().GetComponent<Rigidbody>();
}

float VehicleController::forwardSpeed() const {
    Rigidbody* rb = body();
    if (!rb) return 0;
    Vector3 f = transform().forward();
    // Only the level part of the heading counts, so climbing or falling adds no speed. A vehicle
    // pointing straight up or down reads 0, as does one with no body.
    f.y = 0;
    if (f.sqrMagnitude() < 1e-8f) return 0;
    return Vector3::Dot(rb->velocity(), f.normalized());
}

void VehicleController::CheckLoaded(std::vector<std::string>& problems) const {
    if (!body()) problems.push_back("a vehicle needs a Rigidbody on its own object");
}

void VehicleController::read_inputs() {
    if (!drivingEnabled) {
        // Only the inputs in use are zeroed; those from SetInputs apply again once driving is
        // enabled.
        throttle_ = brake_ = steering_ = 0;
        return;
    }
    if (playerControlled) {
        Input& in = engine().input();
        throttle_ = clamp_input(in.GetAxis(throttleAxis), -1, 1);
        brake_ = clamp_input(in.GetAxis(brakeAxis), 0, 1);
        steering_ = clamp_input(in.GetAxis(steeringAxisName()), -1, 1);
    } else {
        throttle_ = set_throttle_;
        brake_ = set_brake_;
        steering_ = set_steering_;
    }
}

void VehicleController::FixedUpdate() {
    read_inputs();
    // Done before the kinematic check, so the wheels show the inputs even while the body is held.
    update_wheels(gameObject().GetComponentsInChildren<WheelCollider>(true));
    Rigidbody* rb = body();
    // Physics holds a kinematic body where it is; writing velocities would only queue motion
    // for the moment it is released.
    if (!rb || rb->isKinematic) return;
    drive(*rb);
}

void VehicleController::drive(Rigidbody& rb) {
    Vector3 fwd = transform().forward();
    fwd.y = 0;
    if (fwd.sqrMagnitude() < 1e-8f) return;  // standing on its nose: no heading to drive along
    fwd = fwd.normalized();
    Vector3 right = Vector3::Cross(Vector3::up(), fwd);
    float dt = engine().deltaTime();

    Vector3 v = rb.velocity();
    // Signed: negative while rolling backwards. The sideways part below is positive to the right.
    float s = Vector3::Dot(v, fwd);
    float lat = Vector3::Dot(v, right);
    float yaw = 0;  // degrees per second

    if (!drivingEnabled) {
        // Both parts shrink separately towards zero, so the vehicle also stops sliding sideways.
        // The turn rate stays at 0.
        s = mathf::MoveTowards(s, 0, rate(brakeDeceleration) * dt);
        lat = mathf::MoveTowards(lat, 0, rate(brakeDeceleration) * dt);
    } else {
        if (throttle_ != 0) {
            float target =
                throttle_ > 0 ? throttle_ * rate(maxSpeed) : throttle_ * rate(reverseSpeed);
            // Throttle against the motion brakes first.
            bool against = (s > 0 && target < 0) || (s < 0 && target > 0);
            // At speed 10 with full reverse throttle, the defaults and a 0.02 s step, the speed
            // drops by 20 * 0.02 to 9.6; once it is no longer positive, acceleration takes over.
            float r = against ? rate(brakeDeceleration) : rate(acceleration);
            s = mathf::MoveTowards(s, target, r * dt);
        } else {
            s = mathf::MoveTowards(s, 0, rate(coastDeceleration) * dt);
        }
        // Applied after the throttle, so with both held fully at the defaults the brake wins: +10
        // and -20 per second.
        if (brake_ > 0) s = mathf::MoveTowards(s, 0, brake_ * rate(brakeDeceleration) * dt);
        // A share per step, independent of the step's length: grip 1 removes all slip at once, 0.5
        // halves it each step.
        lat *= 1 - mathf::Clamp01(finite_or(grip, 1));
        float full = rate(fullTurnSpeed);
        // Turning fades out as the vehicle slows: 2.5 of 5 gives half the turn rate, 45 degrees
        // per second at full steering. With fullTurnSpeed at 0 it can turn on the spot.
        float share = full > 0 ? mathf::Clamp01(std::fabs(s) / full) : 1.0f;
        // The sign flips in reverse, so the vehicle backs towards the side its wheels point to.
        yaw = steering_ * finite_or(turnRate, 0) * share * (s < 0 ? -1.0f : 1.0f);
    }

    Vector3 planar_now = v - Vector3::up() * v.y;
    Vector3 planar = fwd * s + right * lat;
    Vector3 w = rb.angularVelocity();
    float yaw_rad = yaw * mathf::kDeg2Rad;
    bool moves = (planar - planar_now).sqrMagnitude() > 1e-12f || std::fabs(w.y - yaw_rad) > 1e-6f;
    // Leaves a body that needs no change alone, so a parked vehicle is not woken every step.
    if (!moves) return;
    rb.WakeUp();
    rb.set_velocity(planar + Vector3::up() * v.y);
    // Yaw is replaced, not added to, so spin from a collision is overwritten; pitch and roll rates
    // are kept.
    rb.set_angularVelocity({w.x, yaw_rad, w.z});
}

void VehicleController::update_wheels(const std::vector<WheelCollider*>& wheels) {
    bool stopping = !drivingEnabled;
    for (WheelCollider* wheel : wheels) {
        wheel->motorTorque = throttle_ * finite_or(maxMotorTorque, 0);
        // A disabled vehicle gets full brake torque although its brake input reads zero.
        wheel->brakeTorque = (stopping ? 1.0f : brake_) * finite_or(maxBrakeTorque, 0);
        // Front wheels steer: those ahead of the vehicle's pivot.
        Vector3 local =
            transform().InverseTransformPoint(wheel->transform().TransformPoint(wheel->center));
        // A wheel exactly level with the pivot counts as rear and stays straight.
        wheel->steerAngle = local.z > 0 ? steering_ * finite_or(maxSteerAngle, 0) : 0;
    }
}

}  // namespace platform
