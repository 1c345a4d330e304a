#pragma once
// Tutorial: nine prompts on level 1. Each stays up until the scene's controls report the matching
// action through a step handler; the handler hides it and the next prompt follows a second later.
// After the ninth, one unit of mission progress goes to the scene's MissionAI.

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace game {

class Tutorial : public platform::Component {
  public:
    static constexpr int kSteps = 9;

    std::vector<platform::Ref<platform::GameObject>> tutorials;  // the prompts, entry 0 first
    int count = 0;  // the prompt shown or about to be shown; kSteps when all are done

    template <class V>
    void fields(V& v) {
        v("tutorials", tutorials);
        v("count", count);
    }

    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;

    // --- Step handlers, in order (step 0 to 8) -------------------------------------------------
    void CharacterMove();
    void CharacterRotate();
    void PickUpCar();
    void GunAimSet();
    void ShootFire();
    void PlayerHealth();
    void MissionHelp();
    void MissionKey();
    void Radar();

    // Waits `t` seconds, then shows the prompt for the step reached by then (or, after the last
    // step, reports to MissionAI).
    platform::Routine WaitNextMessage(int t);

  private:
    void Step(int k);
    void SetPrompt(int index, bool on);
};

}  // namespace game
