#pragma once
// What every level script shares: the tags it reacts to, the checks a step makes before it
// changes anything, and the handful of world operations the steps are made of (stopping and
// releasing a vehicle, darken and clear, marker removal, the beacon move, switching itself off).
//
// A step is one branch of a trigger handler or the block of a routine after its wait. It first
// names everything it will touch through a `Needs`; when a piece is missing (an empty field, a
// vehicle without its controller or rigid body, an object without a minimap marker, a scene
// without a screen fader or gameplay manager) the step writes one debug-log line naming the
// script's object and the missing pieces and does nothing at all, so the level never stands half
// switched.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace platform {
class Collider;
}

namespace game {

class LevelScript;

namespace script {

using ObjectRef = platform::Ref<platform::GameObject>;

namespace tags {
inline constexpr std::string_view kPlayer = "Player";
inline constexpr std::string_view kPlayer1 = "Player1";
inline constexpr std::string_view kOfficer = "officer";
}  // namespace tags

// The tag of the object whose collider touched a volume (compared exactly).
bool HasTag(const platform::Collider& other, std::string_view tag);

// ---------------------------------------------------------------------------------------------
// Needs: the pieces a step uses, checked before the step runs.
// ---------------------------------------------------------------------------------------------

class Needs {
  public:
    // `step` says which step of the script this is, for the log line ("\"Player\" arrival").
    Needs(LevelScript& script, std::string_view step);

    // A scene-set object field that must be filled.
    Needs& object(const ObjectRef& ref, const char* field);
    // A vehicle field: filled, and carrying the vehicle controller.
    Needs& driving(const ObjectRef& vehicle, const char* field);
    // A vehicle field: filled, and carrying a rigid body.
    Needs& body(const ObjectRef& vehicle, const char* field);
    // Both of the above.
    Needs& vehicle(const ObjectRef& vehicle, const char* field);
    // An object field that must carry a minimap marker (the marker may already be removed).
    Needs& marker(const ObjectRef& ref, const char* field);
    // The script's own object must carry a minimap marker.
    Needs& own_marker();
    // The scene's screen fader.
    Needs& fader();
    // GameManager::instance.
    Needs& manager();
    // Anything else: `present` false adds `what` to the missing pieces.
    Needs& require(bool present, const std::string& what);

    // True when nothing is missing. Otherwise writes the one line (once per script and step, so
    // a handler called on every physics step does not flood the log) and returns false.
    bool ok();
    // The missing pieces, for lint.
    const std::vector<std::string>& missing() const { return missing_; }

  private:
    LevelScript& script_;
    std::string step_;
    std::vector<std::string> missing_;
};

// ---------------------------------------------------------------------------------------------
// The operations (callers have checked the pieces with Needs).
// ---------------------------------------------------------------------------------------------

// The vehicle controller's per-vehicle flag that lets player input drive it.
void SetDriving(platform::GameObject& vehicle, bool on);
// The vehicle's rigid body: kinematic holds it still where it is.
void SetKinematic(platform::GameObject& vehicle, bool on);
// Stop: driving off, then kinematic. Release: kinematic off, then driving on.
void StopVehicle(platform::GameObject& vehicle);
void ReleaseVehicle(platform::GameObject& vehicle);

// Requests to the scene's screen fader, queued behind the ones before; never waited for.
void Darken(float seconds);
void Clear(float seconds);

// Removes the minimap marker on `obj` at once (no fading icon); the object itself stays.
void RemoveMarker(platform::GameObject& obj);

// The objective beacon takes `target`'s world position; its rotation stays.
void MoveBeacon(platform::GameObject& beacon, const platform::GameObject& target);

// Switches a scene object on or off.
void Show(const ObjectRef& ref);
void Hide(const ObjectRef& ref);

// The script's part in the level is over: its object (and volume) goes off. Always the last
// step of a block.
void SwitchOff(platform::Component& script);

// Reports success to the running gameplay manager.
void ReportLevelComplete();

// The game-time scale.
void SetTimeScale(float scale);

}  // namespace script

// ---------------------------------------------------------------------------------------------
// The base of the level scripts.
// ---------------------------------------------------------------------------------------------

class LevelScript : public platform::Component {
  public:
    // Lint runs every step's checks on the scene as built.
    void Lint(std::vector<std::string>& problems) const override;

  protected:
    LevelScript() = default;
    LevelScript(const LevelScript& o) : platform::Component(o) {}

    // Every step's needs, for lint: one Needs per step, as the steps themselves build them.
    virtual void DescribeNeeds(std::vector<script::Needs>& /*steps*/) {}

  private:
    friend class script::Needs;
    // The skip lines already written ("step: pieces"), so each is written once.
    std::vector<std::string> reported_;
    // Set while lint gathers the needs: pieces that exist only in a running scene are not judged.
    bool linting_ = false;
};

}  // namespace game
