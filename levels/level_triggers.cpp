/*
 * Turns colliders entering, staying in or leaving a volume into scene changes: a handler filters
 * by tag, asks a Needs list whether the references it is about to use are there, and then acts.
 * Work that waits behind a darkened screen goes on in a coroutine, which asks a second list once
 * the wait is over. DescribeNeeds gives out those same lists, so a step's needs are written in one
 * place. The openings also have a Start that parks the car for the trigger to release later.
 */
#include "levels/level_triggers.h"

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace game {

using namespace script;

PATROL_COMPONENT(endleveone, t) {
    t.routine("aa", &endleveone::aa);
}
PATROL_COMPONENT(leveloneend, t) {}
PATROL_COMPONENT(level4start, t) {
    t.routine("start", &level4start::start);
}
PATROL_COMPONENT(end1oflevel4, t) {
    t.routine("a", &end1oflevel4::a);
}
PATROL_COMPONENT(end2oflevel4, t) {}
PATROL_COMPONENT(endlevel5, t) {}
PATROL_COMPONENT(level6start, t) {
    t.routine("a", &level6start::a);
}
PATROL_COMPONENT(level6end, t) {}
PATROL_COMPONENT(leve7end, t) {}
PATROL_COMPONENT(levelend8, t) {}
PATROL_COMPONENT(levelcheck, t) {}

// --- Level 1 ---------------------------------------------------------------------------------

Needs endleveone::CarArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.fader().body(vehcar, "vehcar");
    return n;
}

// Asks for a marker on a, not just the object, because aa() removes that marker. The car is listed
// again although CarArrives() had it, since two seconds pass between the two checks.
Needs endleveone::OfficerShown() {
    Needs n(*this, "aa");
    n.object(light, "light").marker(a, "a").fader().object(vehcam, "vehcam");
    n.object(mycam, "mycam").object(oficr, "oficr").driving(vehcar, "vehcar");
    return n;
}

// A coroutine added to this class needs its list pushed here as well as tested after its wait.
void endleveone::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(CarArrives());
    steps.push_back(OfficerShown());
}

// The tag test stands first, so for other colliders the || stops there and no list is built. The
// check must pass before *vehcar is dereferenced.
void endleveone::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !CarArrives().ok()) return;
    Darken(1);
    SetKinematic(*vehcar, true);
    StartCoroutine(aa());
}

platform::Routine endleveone::aa() {
    co_await platform::wait_seconds(2.0);
    // Checked after the wait because the scene can change in those two seconds. On failure the
    // routine ends here and none of the changes below is made.
    if (!OfficerShown().ok()) co_return;
    Hide(light);
    RemoveMarker(*a);
    Clear(1);
    Hide(vehcam);
    Show(mycam);
    Show(oficr);
    SetDriving(*vehcar, false);
}

Needs leveloneend::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(player, "player").manager();
    return n;
}

void leveloneend::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(OfficerArrives());
}

void leveloneend::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(player);
    ReportLevelComplete();
}

// --- Level 4 ---------------------------------------------------------------------------------

Needs level4start::Opening() {
    Needs n(*this, "on start");
    n.object(camera, "camera").object(vehcamera, "vehcamera").driving(policecar, "policecar");
    return n;
}

// The cameras and the car are left out: this handler does not touch them, and HandOver() asks for
// them just before start() does.
Needs level4start::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(officer, "officer").fader();
    return n;
}

Needs level4start::HandOver() {
    Needs n(*this, "start");
    n.fader().object(vehcamera, "vehcamera").object(camera, "camera");
    n.driving(policecar, "policecar");
    return n;
}

void level4start::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Opening());
    steps.push_back(OfficerArrives());
    steps.push_back(HandOver());
}

// Not to be confused with the coroutine start(), which reverses these three calls. If the check
// fails, the cameras and the car keep the state the scene gave them.
void level4start::Start() {
    if (!Opening().ok()) return;
    Show(camera);
    Hide(vehcamera);
    SetDriving(*policecar, false);
}

void level4start::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(officer);
    Darken(1);
    StartCoroutine(start());
}

platform::Routine level4start::start() {
    co_await platform::wait_seconds(2.0);
    if (!HandOver().ok()) co_return;
    Clear(1);
    Show(vehcamera);
    Hide(camera);
    SetDriving(*policecar, true);
}

// own_marker() matches RemoveMarker(gameObject()) in the handler: here the marker is on the
// trigger's own object, whereas endleveone reaches it through a reference.
Needs end1oflevel4::CarArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.fader().object(officer, "officer").object(vehcamera, "vehcamera");
    n.driving(policecar, "policecar").own_marker();
    return n;
}

Needs end1oflevel4::CameraOn() {
    Needs n(*this, "a");
    n.object(light, "light").fader().object(camera, "camera");
    return n;
}

void end1oflevel4::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(CarArrives());
    steps.push_back(CameraOn());
}

// Unlike endleveone, this stops driving and shows the officer at once, leaving the beacon, the
// fade and the camera to a(). vehcamera goes off two seconds before camera is shown, while the
// screen is darkened.
void end1oflevel4::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !CarArrives().ok()) return;
    Darken(1);
    Show(officer);
    Hide(vehcamera);
    SetDriving(*policecar, false);
    RemoveMarker(gameObject());
    StartCoroutine(a());
}

platform::Routine end1oflevel4::a() {
    co_await platform::wait_seconds(2.0);
    if (!CameraOn().ok()) co_return;
    Hide(light);
    Clear(1);
    Show(camera);
}

Needs end2oflevel4::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(a, "a").manager();
    return n;
}

void end2oflevel4::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(OfficerArrives());
}

void end2oflevel4::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(a);
    ReportLevelComplete();
}

// --- Level 5 ---------------------------------------------------------------------------------

Needs endlevel5::PlayerArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.manager();
    return n;
}

void endlevel5::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(PlayerArrives());
}

// No object reference is used, so the manager is the only need. The report goes out before time is
// frozen.
void endlevel5::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !PlayerArrives().ok()) return;
    ReportLevelComplete();
    SetTimeScale(0);
}

// --- Level 6 ---------------------------------------------------------------------------------

Needs level6start::Opening() {
    Needs n(*this, "on start");
    n.driving(vehcar, "vehcar").object(vehcam, "vehcam");
    return n;
}

Needs level6start::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.fader().object(mycam, "mycam").object(oficr1, "oficr1").object(officer2, "officer2");
    n.object(prisoner1, "prisoner1");
    return n;
}

Needs level6start::HandOver() {
    Needs n(*this, "a");
    n.driving(vehcar, "vehcar").object(vehcam, "vehcam").fader();
    return n;
}

void level6start::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Opening());
    steps.push_back(OfficerArrives());
    steps.push_back(HandOver());
}

void level6start::Start() {
    if (!Opening().ok()) return;
    SetDriving(*vehcar, false);
    Hide(vehcam);
}

void level6start::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Darken(1);
    Hide(mycam);
    // The first officer-tagged collider to enter ends the walk for all three figures; nothing
    // waits for the other two.
    Hide(oficr1);
    Hide(officer2);
    Hide(prisoner1);
    StartCoroutine(a());
}

platform::Routine level6start::a() {
    co_await platform::wait_seconds(1.0);
    if (!HandOver().ok()) co_return;
    SetDriving(*vehcar, true);
    Show(vehcam);
    Clear(1);
    // Comes last, after the car, camera and screen are restored, so no part of the handover
    // depends on this component still being on.
    SwitchOff(*this);
}

Needs level6end::PlayerArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.own_marker().manager().object(light, "light");
    return n;
}

void level6end::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(PlayerArrives());
}

void level6end::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !PlayerArrives().ok()) return;
    RemoveMarker(gameObject());
    ReportLevelComplete();
    Hide(light);
    SetTimeScale(0);
}

// --- Level 7 ---------------------------------------------------------------------------------

Needs leve7end::Reached() {
    Needs n(*this, "goal reached");
    n.manager().own_marker();
    return n;
}

void leve7end::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Reached());
}

void leve7end::OnTriggerStay(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer)) return;
    // Inside a physics step deltaTime is the fixed step, so each stay adds one step's time.
    a += engine().deltaTime();
    // The count starts at 1, so with a 0.02 s step about 50 stays bring it to 2 and the next one
    // passes. Testing a first avoids building the list on the earlier steps; if the list fails, a
    // keeps growing and the next stay asks again.
    if (a > 2 && Reached().ok()) {
        ReportLevelComplete();
        RemoveMarker(gameObject());
        SetTimeScale(0);
    }
}

void leve7end::OnTriggerExit(platform::Collider& /*other*/) {
    // Back to the field's default, not 0, which would stretch the next stay to over two seconds.
    a = 1;
}

// --- Level 8 ---------------------------------------------------------------------------------

Needs levelend8::PlayerLeaves() {
    Needs n(*this, "\"Player\" leaving");
    n.driving(vehobj, "vehobj").manager();
    return n;
}

void levelend8::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(PlayerLeaves());
}

// Works on leaving, so the vehicle must have been inside the volume first. Driving is switched off
// here, where the goals of levels 5, 6 and 7 freeze time.
void levelend8::OnTriggerExit(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !PlayerLeaves().ok()) return;
    SetDriving(*vehobj, false);
    ReportLevelComplete();
}

// --- Opening with officers boarding ----------------------------------------------------------

Needs levelcheck::Opening() {
    Needs n(*this, "on start");
    n.driving(vehcar, "vehcar").object(vehcam, "vehcam");
    return n;
}

// Covers the whole handover in one list, because this opening has no fade and no coroutine: what
// level6start splits between two checks is done here in one call.
Needs levelcheck::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.object(mycam, "mycam").object(oficr, "oficr").object(officer, "officer");
    n.driving(vehcar, "vehcar").object(vehcam, "vehcam");
    return n;
}

void levelcheck::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Opening());
    steps.push_back(OfficerArrives());
}

void levelcheck::Start() {
    if (!Opening().ok()) return;
    SetDriving(*vehcar, false);
    Hide(vehcam);
}

void levelcheck::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kOfficer) || !OfficerArrives().ok()) return;
    Hide(mycam);
    Hide(oficr);
    Hide(officer);
    SetDriving(*vehcar, true);
    Show(vehcam);
}

}  // namespace game
