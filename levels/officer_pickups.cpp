/*
 * Implements both pickup points once, in the base class, as two trigger events each followed by a
 * coroutine: the car's arrival leads to oficer(), the officer's to plyer(). A Needs list guards
 * each of the four steps, and the subclasses feed plyer() through next(), next_field() and
 * boarding_wait().
 */
#include "levels/officer_pickups.h"

#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace game {

using namespace script;

PATROL_COMPONENT(officer1pickup, t) {
    t.routine("oficer", &officer1pickup::oficer);
    t.routine("plyer", &officer1pickup::plyer);
}

PATROL_COMPONENT(cer2ndpickup, t) {
    t.routine("oficer", &cer2ndpickup::oficer);
    t.routine("plyer", &cer2ndpickup::plyer);
}

Needs OfficerPickup::PlayerArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.vehicle(policecar, "policecar").fader().object(light, "light");
    return n;
}

Needs OfficerPickup::OfficerArrives() {
    Needs n(*this, "\"officer\" arrival");
    n.vehicle(policecar, "policecar").own_marker().fader();
    return n;
}

Needs OfficerPickup::OfficerShown() {
    Needs n(*this, "oficer");
    n.object(officer, "officer").fader().object(camera, "camera").object(vehcamera, "vehcamera");
    return n;
}

// next_field() gives the entry the concrete class's own field name, secndplayer or endgame, so the
// shared list still names the right reference.
Needs OfficerPickup::Boarded() {
    Needs n(*this, "plyer");
    n.object(officer, "officer").fader().object(next(), next_field()).object(light, "light");
    n.object(vehcamera, "vehcamera");
    return n;
}

void OfficerPickup::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(PlayerArrives());
    steps.push_back(OfficerArrives());
    steps.push_back(OfficerShown());
    steps.push_back(Boarded());
}

void OfficerPickup::OnTriggerEnter(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && PlayerArrives().ok()) {
        SetDriving(*policecar, false);
        SetKinematic(*policecar, true);
        Darken(1);
        Hide(light);
        StartCoroutine(oficer());
    }
    // The same event is tested again: the first branch does not end the handler.
    if (HasTag(other, tags::kOfficer) && OfficerArrives().ok()) {
        // The car can be driven from the arrival on; the view and the next objective wait for
        // plyer().
        SetDriving(*policecar, true);
        SetKinematic(*policecar, false);
        RemoveMarker(gameObject());
        Darken(1);
        StartCoroutine(plyer());
    }
}

platform::Routine OfficerPickup::oficer() {
    co_await platform::wait_seconds(1.0);
    if (!OfficerShown().ok()) co_return;
    Show(officer);
    Clear(1);
    Show(camera);
    Hide(vehcamera);
}

platform::Routine OfficerPickup::plyer() {
    // Waits 0.1 s for officer1pickup and 1 s for cer2ndpickup.
    co_await platform::wait_seconds(boarding_wait());
    if (!Boarded().ok()) co_return;
    Hide(officer);
    Clear(1);
    Show(next());
    // The beacon was hidden when the car arrived; it is moved before it is shown, so it reappears
    // at the next objective and not at the old place.
    MoveBeacon(*light, *next());
    Show(light);
    Show(vehcamera);
    SwitchOff(*this);
}

}  // namespace game
