/*
 * Holds a bus at a stop while passengers board and then sends it on. At a stop one OnTriggerEnter
 * serves two events told apart by tag: the bus coming in is stopped and the following stop turned
 * on, and a passenger's arrival releases the bus. No timer links the two, so the component has to
 * stay on between them and switches off after the second. The last point has a single event and
 * finishes in a coroutine.
 */
#include "levels/passenger_route.h"

#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"

namespace game {

using namespace script;

PATROL_COMPONENT(stpickuppoint, t) {}
PATROL_COMPONENT(secondpessenger, t) {}
PATROL_COMPONENT(thrdpassengerpickup, t) {}
PATROL_COMPONENT(levelsecndend, t) {
    t.routine("end", &levelsecndend::end);
}

// --- First stop ------------------------------------------------------------------------------

Needs stpickuppoint::BusArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.fader().object(vehcamera, "vehcamera").vehicle(bus, "bus").object(camera, "camera");
    n.object(secndcube, "secndcube").object(light, "light").object(frstpsssnger, "frstpsssnger");
    return n;
}

// The label says "officer" because the passenger carries that tag. The list leaves out the beacon
// and the next stop, which were dealt with when the bus arrived, and adds the marker on thiscube
// that is removed at the end.
Needs stpickuppoint::Boarded() {
    Needs n(*this, "\"officer\" arrival");
    n.fader().object(frstpsssnger, "frstpsssnger").object(camera, "camera");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").marker(thiscube, "thiscube");
    return n;
}

void stpickuppoint::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(BusArrives());
    steps.push_back(Boarded());
}

void stpickuppoint::OnTriggerEnter(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && BusArrives().ok()) {
        // Matched by Clear(2) in the branch below, so the effect lasts until the passenger
        // arrives, however long the walk takes.
        Darken(2);
        Hide(vehcamera);
        StopVehicle(*bus);
        Show(camera);
        Show(secndcube);
        MoveBeacon(*light, *secndcube);
        Show(frstpsssnger);
    }
    if (HasTag(other, tags::kOfficer) && Boarded().ok()) {
        Clear(2);
        Hide(frstpsssnger);
        Hide(camera);
        Show(vehcamera);
        ReleaseVehicle(*bus);
        RemoveMarker(*thiscube);
        SwitchOff(*this);
    }
}

// --- Second stop -----------------------------------------------------------------------------

Needs secondpessenger::BusArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").object(camera, "camera");
    n.object(thrdcube, "thrdcube").object(light, "light").object(frstpsssnger, "frstpsssnger");
    n.object(second, "second");
    return n;
}

Needs secondpessenger::Boarded() {
    Needs n(*this, "\"officer\" arrival");
    n.object(frstpsssnger, "frstpsssnger").object(second, "second").object(camera, "camera");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").marker(thiscube, "thiscube");
    return n;
}

void secondpessenger::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(BusArrives());
    steps.push_back(Boarded());
}

void secondpessenger::OnTriggerEnter(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && BusArrives().ok()) {
        Hide(vehcamera);
        StopVehicle(*bus);
        Show(camera);
        Show(thrdcube);
        MoveBeacon(*light, *thrdcube);
        Show(frstpsssnger);
        Show(second);
    }
    if (HasTag(other, tags::kOfficer) && Boarded().ok()) {
        // Either passenger's collider gets here, and both are hidden, so the one still walking is
        // not left at the stop when the bus goes.
        Hide(frstpsssnger);
        Hide(second);
        Hide(camera);
        Show(vehcamera);
        ReleaseVehicle(*bus);
        RemoveMarker(*thiscube);
        SwitchOff(*this);
    }
}

// --- Third stop ------------------------------------------------------------------------------

Needs thrdpassengerpickup::BusArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").object(camera, "camera");
    n.object(gameendcube, "gameendcube").object(light, "light");
    n.object(frstpsssnger, "frstpsssnger");
    return n;
}

Needs thrdpassengerpickup::Boarded() {
    Needs n(*this, "\"officer\" arrival");
    n.object(frstpsssnger, "frstpsssnger").object(camera, "camera");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").marker(thiscube, "thiscube");
    return n;
}

void thrdpassengerpickup::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(BusArrives());
    steps.push_back(Boarded());
}

void thrdpassengerpickup::OnTriggerEnter(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && BusArrives().ok()) {
        Hide(vehcamera);
        StopVehicle(*bus);
        Show(camera);
        Show(gameendcube);
        MoveBeacon(*light, *gameendcube);
        Show(frstpsssnger);
    }
    if (HasTag(other, tags::kOfficer) && Boarded().ok()) {
        Hide(frstpsssnger);
        Hide(camera);
        Show(vehcamera);
        ReleaseVehicle(*bus);
        RemoveMarker(*thiscube);
        SwitchOff(*this);
    }
}

// --- End of the route ------------------------------------------------------------------------

Needs levelsecndend::BusArrives() {
    Needs n(*this, "\"Player\" arrival");
    n.object(vehcamera, "vehcamera").vehicle(bus, "bus").fader().object(camera, "camera");
    n.marker(thiscube, "thiscube");
    return n;
}

// Asks for thiscube as an object where BusArrives() asked for its marker: the handler has removed
// the marker by then, and end() just hides the object.
Needs levelsecndend::Completed() {
    Needs n(*this, "end");
    n.object(thiscube, "thiscube").fader().manager();
    return n;
}

void levelsecndend::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(BusArrives());
    steps.push_back(Completed());
}

void levelsecndend::OnTriggerEnter(platform::Collider& other) {
    if (!HasTag(other, tags::kPlayer) || !BusArrives().ok()) return;
    Hide(vehcamera);
    // There is no matching ReleaseVehicle in this class: the route ends with the bus held.
    StopVehicle(*bus);
    Darken(1);
    Show(camera);
    RemoveMarker(*thiscube);
    StartCoroutine(end());
}

// Finishes what the handler began under the darkened screen; the report comes last, after the
// object is hidden and the screen cleared.
platform::Routine levelsecndend::end() {
    co_await platform::wait_seconds(2.0);
    if (!Completed().ok()) co_return;
    Hide(thiscube);
    Clear(1);
    ReportLevelComplete();
}

}  // namespace game
