/*
 * Turns axis values into single step calls by comparing each frame with the one before. Start
 * builds the watch table and records which axes are already off zero; Update then calls a step
 * only on a change from off to on.
 */
#include "gameplay/tutorial_controls.h"

#include "gameplay/tutorial.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(TutorialControls, t) {}

void TutorialControls::Start() {
    watches_ = {
        {{&moveAxis}, &Tutorial::CharacterMove},
        {{&steerAxis, &wheelAxis}, &Tutorial::CharacterRotate},
        {{&brakeAxis}, &Tutorial::PickUpCar},
        {{&lookAxisX, &lookAxisY}, &Tutorial::GunAimSet},
        {{&fireAxis}, &Tutorial::ShootFire},
    };
    // An axis already held when the level starts is not a press of the player's.
    const platform::Input& input = engine().input();
    for (Watch& w : watches_)
        for (const std::string* axis : w.axes)
            if (input.GetAxis(*axis) != 0) w.was_on = true;
}

void TutorialControls::Update() {
    const platform::Input& input = engine().input();
    Tutorial* t = tutorial.get();
    for (Watch& w : watches_) {
        bool on = false;
        for (const std::string* axis : w.axes)
            if (!axis->empty() && input.GetAxis(*axis) != 0) on = true;
        // Axes in one watch share a state: turning the wheel while the steering axis is held is no
        // new press until both have returned to zero.
        bool pressed = on && !w.was_on;
        w.was_on = on;
        if (pressed && t) (t->*w.step)();
    }
    // GetKeyDown already reports only the frame of the press, so the key needs no stored state.
    if (t && fireKey != platform::KeyCode::None && input.GetKeyDown(fireKey)) t->ShootFire();
}

void TutorialControls::Lint(std::vector<std::string>& problems) const {
    if (!tutorial) problems.push_back("tutorial is not set");
}

}  // namespace game
