/*
 * A survey runs as a chain of trigger events across several components. The player's arrival at a
 * point stops the bike, darkens the screen and starts the routine a(), which after its wait swaps
 * the officers and turns the camera on. The market's handler undoes that swap when a collider with
 * the officer tag arrives, and lets the bike drive again. The components share no variables, so
 * their references must name the same scene objects for one to undo what another did.
 */
#include "levels/survey_chain.h"

#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace game {

using namespace script;

// Each concrete point registers the inherited routine itself, since SurveyPoint is abstract and
// has no registration.
PATROL_COMPONENT(frstsurveylevel9, t) {
    t.routine("a", &frstsurveylevel9::a);
}
PATROL_COMPONENT(secndsurvey, t) {
    t.routine("a", &secndsurvey::a);
}
PATROL_COMPONENT(entermarket, t) {}
PATROL_COMPONENT(endlevel9, t) {}

// --- Survey points ---------------------------------------------------------------------------

Needs SurveyPoint::BikeArrives() {
    Needs n(*this, "\"Player\" arrival");
    // The bike is only held by its driving flag; it is not made kinematic.
    n.driving(vehbike, "vehbike").fader().own_marker();
    // The virtual call adds what only the concrete point touches, so both arrivals share one
    // check.
    ArrivalNeeds(n);
    return n;
}

Needs SurveyPoint::SurveyShown() {
    Needs n(*this, "a");
    n.object(policeofficer, "policeofficer").object(cam, "cam").fader();
    n.object(officer2, "officer2");
    return n;
}

void SurveyPoint::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(BikeArrives());
    steps.push_back(SurveyShown());
}

platform::Routine SurveyPoint::a() {
    co_await platform::wait_seconds(2.0);
    // Checked only now because the arrival did not require these objects, and references can go
    // stale during the wait. The wait runs on scaled time, so it stands still while the time scale
    // is zero.
    if (!SurveyShown().ok()) co_return;
    Hide(policeofficer);
    Show(cam);
    Clear(1);
    Show(officer2);
    SwitchOff(*this);
}

void frstsurveylevel9::ArrivalNeeds(Needs& n) {
    n.object(secndpoint, "secndpoint").object(light, "light");
}

void frstsurveylevel9::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !BikeArrives().ok()) return;
    SetDriving(*vehbike, false);
    Darken(1);
    Show(secndpoint);
    MoveBeacon(*light, *secndpoint);
    RemoveMarker(gameObject());
    // The point must stay active until the routine ends, as the engine stops the routines of an
    // inactive object; switching off is therefore left to a().
    StartCoroutine(a());
}

void secndsurvey::ArrivalNeeds(Needs& n) {
    n.object(light, "light");
}

void secndsurvey::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !BikeArrives().ok()) return;
    SetDriving(*vehbike, false);
    Darken(1);
    // No further point follows, so the beacon is hidden here rather than moved.
    Hide(light);
    RemoveMarker(gameObject());
    StartCoroutine(a());
}

// --- Market and goal -------------------------------------------------------------------------

Needs entermarket::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(cam, "cam").object(policeofficer, "policeofficer").object(officer2, "officer2");
    n.driving(vehbike, "vehbike");
    return n;
}

void entermarket::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(OfficerArrives());
}

void entermarket::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(cam);
    Show(policeofficer);
    Hide(officer2);
    SetDriving(*vehbike, true);
}

Needs endlevel9::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(policeofficer, "policeofficer").manager();
    return n;
}

void endlevel9::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(OfficerArrives());
}

void endlevel9::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(policeofficer);
    ReportLevelComplete();
    // At scale zero the engine adds no time for physics steps, and timed waits stop advancing.
    SetTimeScale(0);
}

}  // namespace game
