#pragma once
// The vehicle controller: a simple arcade drive on the vehicle's Rigidbody.
//
// Inputs, each physics step:
//   * throttle -1..1 (negative drives backwards), brake 0..1, steering -1..1 (negative left);
//   * a player's vehicle (`playerControlled`) reads them from the touch-control rig's axes:
//     throttle from "Vertical", brake from "Brake", steering from "Horizontal", or from
//     "SteeringWheel" while the global steering-wheel setting is on (the names are fields);
//   * other vehicles take what code gives SetInputs.
// Driving disabled: the inputs read zero and the vehicle brakes to a stop where it is.
// Kinematic body: nothing here moves it (physics holds it still); the inputs are still read, so
// the state shows what the player asks.
//
// The drive works on the velocity in the vehicle's horizontal frame: forward speed follows the
// throttle at `acceleration` up to `maxSpeed` (`reverseSpeed` backwards), brakes take it to 0 at
// `brakeDeceleration`, and without throttle it rolls out at `coastDeceleration`; `grip` takes
// away sideways slip; steering turns the body about the world's up axis at up to `turnRate`
// degrees per second, reached at `fullTurnSpeed`. Vertical motion is left to physics.

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class Rigidbody;
class WheelCollider;

class VehicleController final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    bool drivingEnabled = true;    // lets the inputs drive it (per vehicle)
    bool playerControlled = true;  // inputs come from the touch-control rig's axes
    std::string throttleAxis = "Vertical";
    std::string brakeAxis = "Brake";
    std::string steerAxis = "Horizontal";
    std::string wheelAxis = "SteeringWheel";  // steering while the steering-wheel setting is on
    float maxSpeed = 25;                      // units per second, forwards
    float reverseSpeed = 8;                   // units per second, backwards
    float acceleration = 10;                  // units per second squared
    float brakeDeceleration = 20;             // full brake, and the stop when driving is disabled
    float coastDeceleration = 2;              // rolling out without throttle
    float turnRate = 90;                      // degrees per second at full steering
    float fullTurnSpeed = 5;                  // speed from which the full turn rate applies
    float grip = 1;                           // share of sideways slip taken away each step, 0..1
    float maxSteerAngle = 30;     // front wheels' steer angle at full steering (wheel state)
    float maxMotorTorque = 400;   // wheels' motor torque at full throttle (wheel state)
    float maxBrakeTorque = 1000;  // wheels' brake torque at full brake (wheel state)

    template <class V>
    void fields(V& v) {
        v("drivingEnabled", drivingEnabled);
        v("playerControlled", playerControlled);
        v("throttleAxis", throttleAxis);
        v("brakeAxis", brakeAxis);
        v("steerAxis", steerAxis);
        v("wheelAxis", wheelAxis);
        v("maxSpeed", maxSpeed);
        v("reverseSpeed", reverseSpeed);
        v("acceleration", acceleration);
        v("brakeDeceleration", brakeDeceleration);
        v("coastDeceleration", coastDeceleration);
        v("turnRate", turnRate);
        v("fullTurnSpeed", fullTurnSpeed);
        v("grip", grip);
        v("maxSteerAngle", maxSteerAngle);
        v("maxMotorTorque", maxMotorTorque);
        v("maxBrakeTorque", maxBrakeTorque);
    }

    // --- The global steering-wheel setting (one for the app, not per vehicle). -------------
    static void SetSteeringWheel(bool on);
    static bool SteeringWheel();

    // --- Inputs. -------------------------------------------------------------------------
    // Inputs for a vehicle that is not player-controlled (clamped to their ranges); they hold
    // until set again. A player's vehicle overwrites them from the axes each physics step.
    void SetInputs(float throttle, float brake, float steering);
    // The inputs as the last physics step read them (zero while driving is disabled).
    float throttle() const { return throttle_; }
    float brake() const { return brake_; }
    float steering() const { return steering_; }
    // The axis that steers a player's vehicle now (depends on the steering-wheel setting).
    const std::string& steeringAxisName() const;

    // --- State. --------------------------------------------------------------------------
    Rigidbody* body() const;
    // Signed speed along the vehicle's heading, units per second.
    float forwardSpeed() const;

    void FixedUpdate() override;
    // A vehicle needs a Rigidbody on its own object.
    void CheckLoaded(std::vector<std::string>& problems) const override;

  private:
    void read_inputs();
    void drive(Rigidbody& rb);
    void update_wheels(const std::vector<WheelCollider*>& wheels);

    float throttle_ = 0, brake_ = 0, steering_ = 0;
    float set_throttle_ = 0, set_brake_ = 0, set_steering_ = 0;
};

}  // namespace platform
