#include "gameplay/tutorial.h"

#include <string>

#include "gameplay/mission_ai.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(Tutorial, t) {
    t.handler("CharacterMove", &Tutorial::CharacterMove);
    t.handler("CharacterRotate", &Tutorial::CharacterRotate);
    t.handler("PickUpCar", &Tutorial::PickUpCar);
    t.handler("GunAimSet", &Tutorial::GunAimSet);
    t.handler("ShootFire", &Tutorial::ShootFire);
    t.handler("PlayerHealth", &Tutorial::PlayerHealth);
    t.handler("MissionHelp", &Tutorial::MissionHelp);
    t.handler("MissionKey", &Tutorial::MissionKey);
    t.handler("Radar", &Tutorial::Radar);
    t.routine("WaitNextMessage", &Tutorial::WaitNextMessage);
}

void Tutorial::Start() {
    count = 0;
    SetPrompt(0, true);
}

void Tutorial::Lint(std::vector<std::string>& problems) const {
    if (tutorials.size() < kSteps)
        problems.push_back("tutorials holds " + std::to_string(tutorials.size()) + " prompts, " +
                           std::to_string(kSteps) + " are needed");
    for (size_t i = 0; i < tutorials.size() && i < kSteps; ++i)
        if (!tutorials[i]) problems.push_back("tutorials[" + std::to_string(i) + "] is not set");
}

void Tutorial::CharacterMove() {
    platform::log("First Click" + std::to_string(Preferences::Instance().Level()));
    Step(0);
}
void Tutorial::CharacterRotate() {
    Step(1);
}
void Tutorial::PickUpCar() {
    Step(2);
}
void Tutorial::GunAimSet() {
    Step(3);
}
void Tutorial::ShootFire() {
    Step(4);
}
void Tutorial::PlayerHealth() {
    Step(5);
}
void Tutorial::MissionHelp() {
    Step(6);
}
void Tutorial::MissionKey() {
    Step(7);
}
void Tutorial::Radar() {
    Step(8);
}

void Tutorial::Step(int k) {
    if (Preferences::Instance().Level() != 1 || count != k) return;
    SetPrompt(k, false);
    count = k + 1;
    StartCoroutine(WaitNextMessage(1));
}

platform::Routine Tutorial::WaitNextMessage(int t) {
    const int started_at = count;
    co_await platform::wait_seconds(t);
    // `count` is read now: a step accepted during the wait moves past a prompt that is then
    // never shown.
    if (count == kSteps) {
        // Only the wait of the last step reports. An earlier wait still running when the last
        // step is accepted would otherwise count a second unit of progress, which an enemy count
        // takes as a second enemy beaten.
        if (started_at != kSteps) co_return;
        if (MissionAI* director = engine().FindObjectOfType<MissionAI>()) director->MissionDone();
    } else {
        SetPrompt(count, true);
    }
}

void Tutorial::SetPrompt(int index, bool on) {
    if (index >= 0 && static_cast<size_t>(index) < tutorials.size()) {
        if (platform::GameObject* prompt = tutorials[static_cast<size_t>(index)].get()) {
            prompt->SetActive(on);
            return;
        }
    }
    platform::log("Tutorial: tutorials[" + std::to_string(index) + "] is not set");
}

}  // namespace game
