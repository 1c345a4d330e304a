/*
 * Implements the check-then-act pattern of the level scripts. A step chains calls on a Needs, each
 * adding what it finds missing, and asks ok() before it uses the operations further down, which
 * dereference their pieces without testing them. Lint gathers the same Needs objects through
 * DescribeNeeds but reads missing() instead of ok(), so it fills the problem list without writing
 * skip lines to the log.
 */
#include "levels/level_script.h"

#include <algorithm>

#include "gameplay/game_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/world/minimap.h"
#include "platform/world/screen_fader.h"
#include "platform/world/vehicle.h"

namespace game {

namespace script {

bool HasTag(const platform::Collider& other, std::string_view tag) {
    return other.gameObject().CompareTag(tag);
}

// --- Needs -----------------------------------------------------------------------------------

Needs::Needs(LevelScript& script, std::string_view step) : script_(script), step_(step) {}

// Keeps the list free of duplicates and in the order of the checks, which lets checks overlap and
// gives ok() the same text for the same gaps.
Needs& Needs::require(bool present, const std::string& what) {
    if (!present && std::find(missing_.begin(), missing_.end(), what) == missing_.end())
        missing_.push_back(what);
    return *this;
}

Needs& Needs::object(const ObjectRef& ref, const char* field) {
    return require(static_cast<bool>(ref), field);
}

// An empty field is reported under its bare name and a filled one without the controller as "car
// vehicle controller" for a field called "car", so the log tells the two cases apart.
Needs& Needs::driving(const ObjectRef& vehicle, const char* field) {
    if (!vehicle) return require(false, field);
    return require(vehicle->GetComponent<platform::VehicleController>() != nullptr,
                   std::string(field) + " vehicle controller");
}

Needs& Needs::body(const ObjectRef& vehicle, const char* field) {
    if (!vehicle) return require(false, field);
    return require(vehicle->GetComponent<platform::Rigidbody>() != nullptr,
                   std::string(field) + " rigid body");
}

// When the field is empty both checks add the same name and require() keeps one; a filled vehicle
// lacking both parts yields two entries.
Needs& Needs::vehicle(const ObjectRef& v, const char* field) {
    return driving(v, field).body(v, field);
}

Needs& Needs::marker(const ObjectRef& ref, const char* field) {
    if (!ref) return require(false, field);
    // A marker already taken off the map still counts: removing it again is harmless.
    return require(ref->GetComponent<platform::MinimapMarker>() != nullptr,
                   std::string(field) + " minimap marker");
}

Needs& Needs::own_marker() {
    return require(script_.gameObject().GetComponent<platform::MinimapMarker>() != nullptr,
                   "own minimap marker");
}

Needs& Needs::fader() {
    // The scene's fader and manager exist only once the scene runs; lint cannot judge them.
    if (script_.linting_) return *this;
    return require(platform::ScreenFader::instance() != nullptr, "screen fader");
}

Needs& Needs::manager() {
    if (script_.linting_) return *this;
    return require(GameManager::instance != nullptr, "GameManager");
}

// The key joins step and pieces, as in "arrival: car, beacon". A repeat of that key stays silent,
// but if the beacon is later present and the car still missing, "arrival: car" is a new key and is
// logged once too.
bool Needs::ok() {
    if (missing_.empty()) return true;
    std::string pieces;
    for (const std::string& m : missing_)
        pieces += (pieces.empty() ? "" : ", ") + m;
    std::string key = step_ + ": " + pieces;
    auto& reported = script_.reported_;
    if (std::find(reported.begin(), reported.end(), key) == reported.end()) {
        reported.push_back(key);
        platform::log(script_.gameObject().transform().path() + ": " + script_.type().name +
                      " skips " + step_ + ", missing " + pieces);
    }
    return false;
}

// --- Operations ------------------------------------------------------------------------------

void SetDriving(platform::GameObject& vehicle, bool on) {
    // The lookup result is used unchecked, so driving() or vehicle() must have passed for this
    // object first.
    vehicle.GetComponent<platform::VehicleController>()->drivingEnabled = on;
}

void SetKinematic(platform::GameObject& vehicle, bool on) {
    // Relies in the same way on body() or vehicle() having found the rigid body.
    vehicle.GetComponent<platform::Rigidbody>()->isKinematic = on;
}

void StopVehicle(platform::GameObject& vehicle) {
    SetDriving(vehicle, false);
    SetKinematic(vehicle, true);
}

void ReleaseVehicle(platform::GameObject& vehicle) {
    SetKinematic(vehicle, false);
    SetDriving(vehicle, true);
}

void Darken(float seconds) {
    // Needs fader() to have passed in the running scene, since the instance is dereferenced
    // directly.
    platform::ScreenFader::instance()->darken(seconds);
}

void Clear(float seconds) {
    platform::ScreenFader::instance()->clear(seconds);
}

void RemoveMarker(platform::GameObject& obj) {
    platform::Minimap::RemoveMarker(obj);
}

void MoveBeacon(platform::GameObject& beacon, const platform::GameObject& target) {
    beacon.transform().set_position(target.transform().position());
}

void Show(const ObjectRef& ref) {
    ref->SetActive(true);
}

void Hide(const ObjectRef& ref) {
    ref->SetActive(false);
}

void SwitchOff(platform::Component& script) {
    script.gameObject().SetActive(false);
}

void ReportLevelComplete() {
    // Needs manager() to have passed beforehand; the instance pointer is not tested here.
    GameManager::instance->LevelComplete();
}

void SetTimeScale(float scale) {
    platform::engine().set_timeScale(scale);
}

}  // namespace script

// --- Lint ------------------------------------------------------------------------------------

void LevelScript::Lint(std::vector<std::string>& problems) const {
    // Lint is const, but Needs takes a mutable script and the flag has to change, hence the cast.
    // The flag must surround DescribeNeeds because fader() and manager() read it while the needs
    // are being built.
    auto& self = const_cast<LevelScript&>(*this);
    self.linting_ = true;
    std::vector<script::Needs> steps;
    self.DescribeNeeds(steps);
    self.linting_ = false;
    // Several steps often need the same piece, so names are merged across steps and each is
    // reported once per script.
    std::vector<std::string> seen;
    for (const script::Needs& n : steps)
        for (const std::string& m : n.missing())
            if (std::find(seen.begin(), seen.end(), m) == seen.end()) seen.push_back(m);
    for (const std::string& m : seen)
        problems.push_back(gameObject().transform().path() + ": " + type().name + " needs " + m);
}

}  // namespace game
