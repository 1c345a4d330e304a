/*
 * Trigger handlers move scene objects as tagged colliders come and go. A handler builds the Needs
 * of its step and goes on only if they are ok, so the code behind that check uses its references
 * without testing them again. DescribeNeeds lists such checks without waiting for an event.
 * Between events the station carries its counter and the gauge's fill, and the guard the animator
 * found in Start.
 */
#include "levels/stations.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "platform/ui/ui.h"
#include "platform/world/animation.h"

namespace game {

using namespace script;

PATROL_COMPONENT(barrieropn, t) {}
PATROL_COMPONENT(fuelfiiling, t) {}
PATROL_COMPONENT(salutescript, t) {}
PATROL_COMPONENT(feulfiiling, t) {}
PATROL_COMPONENT(ufffelll, t) {}

// --- Barrier ---------------------------------------------------------------------------------

Needs barrieropn::Turn(const char* step) {
    Needs n(*this, step);
    n.object(Barrier, "Barrier");
    return n;
}

void barrieropn::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Turn("turn"));
}

// Barrier is used unchecked, so a caller must have seen Turn().ok() first. With a step of 0.02 s
// and Speed 10, one call turns the arm by 0.02 * 60 * 10 = 12 degrees.
void barrieropn::TurnArm(platform::Vector3 axis) {
    // Inside a physics step deltaTime is the fixed step.
    float degrees = engine().deltaTime() * 60.0f * Speed;
    platform::Transform& arm = Barrier->transform();
    // The new turn is multiplied on the right, which applies it in the arm's own frame; on the
    // left it would act in the parent's frame.
    arm.set_localRotation(arm.localRotation() * platform::Quaternion::AngleAxis(degrees, axis));
}

void barrieropn::OnTriggerEnter(platform::Collider& other) {
    const platform::Vector3 back{0, 0, -1};
    if (HasTag(other, tags::kPlayer) && Turn("\"Player\" entering").ok()) TurnArm(back);
    if (HasTag(other, tags::kPlayer1) && Turn("\"Player1\" entering").ok()) TurnArm(back);
}

void barrieropn::OnTriggerExit(platform::Collider& other) {
    const platform::Vector3 forward{0, 0, 1};
    if (HasTag(other, tags::kPlayer) && Turn("\"Player\" leaving").ok()) TurnArm(forward);
    if (HasTag(other, tags::kPlayer1) && Turn("\"Player1\" leaving").ok()) TurnArm(forward);
}

// --- Refuelling station ----------------------------------------------------------------------

Needs fuelfiiling::Filling() {
    Needs n(*this, "filling");
    n.object(button, "button").require(static_cast<bool>(A), "A");
    // These are touched only once the gauge is full, yet required from the start, so filling does
    // not begin without them.
    n.own_marker().object(light, "light").object(endgame, "endgame");
    return n;
}

Needs fuelfiiling::Reset() {
    Needs n(*this, "leaving");
    n.object(button, "button").require(static_cast<bool>(A), "A");
    return n;
}

void fuelfiiling::DescribeNeeds(std::vector<Needs>& steps) {
    steps.push_back(Filling());
    steps.push_back(Reset());
}

void fuelfiiling::OnTriggerStay(platform::Collider& other) {
    platform::log(platform::format_number(a));
    if (!HasTag(other, tags::kPlayer)) return;
    float step = engine().deltaTime();
    a += step;
    // Counting from 1, the wait ends once the counter passes 1.5; exactly 1.5 still waits.
    if (!(a > 1.5f) || !Filling().ok()) return;
    Show(button);
    // The gauge is an image fill amount, which stays within 0..1.
    A->fillAmount = std::min(1.0f, A->fillAmount + step * 0.1f);
    // A step of 0.02 s adds 0.002, so an empty gauge needs about 500 steps.
    if (A->fillAmount < 1) return;
    Hide(button);
    RemoveMarker(gameObject());
    Hide(light);
    Show(endgame);
    SwitchOff(*this);
}

void fuelfiiling::OnTriggerExit(platform::Collider& /*other*/) {
    if (!Reset().ok()) return;
    Hide(button);
    A->fillAmount = 0;
    // Restarting from 1 rather than 0 keeps the next wait at half a second instead of one and a
    // half.
    a = 1;
}

// --- Saluting guard --------------------------------------------------------------------------

Needs salutescript::Salute(const char* step) {
    Needs n(*this, step);
    n.require(static_cast<bool>(anim), "animator");
    return n;
}

void salutescript::DescribeNeeds(std::vector<Needs>& steps) {
    // The animator is taken on start; before that lint can only look at the guard's object.
    Needs n(*this, "salute");
    n.require(gameObject().GetComponent<platform::Animator>() != nullptr, "animator");
    steps.push_back(std::move(n));
}

void salutescript::Start() {
    // The engine runs Start before a component's first trigger event, so the handlers find this
    // set; with no Animator, Salute() fails and they do nothing.
    anim = gameObject().GetComponent<platform::Animator>();
}

void salutescript::SetSalute(const char* line, bool on) {
    platform::log(line);
    anim->SetBool("salute", on);
}

void salutescript::OnTriggerEnter(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && Salute("\"Player\" entering").ok())
        SetSalute("carenter", true);
    if (HasTag(other, tags::kOfficer) && Salute("\"officer\" entering").ok())
        SetSalute("carenter", true);
}

void salutescript::OnTriggerExit(platform::Collider& other) {
    if (HasTag(other, tags::kPlayer) && Salute("\"Player\" leaving").ok())
        SetSalute("carleave", false);
    if (HasTag(other, tags::kPlayer1) && Salute("\"Player1\" leaving").ok())
        SetSalute("carleave", false);
}

}  // namespace game
