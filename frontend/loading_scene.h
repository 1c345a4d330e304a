#pragma once
// The loading scene: LoadingScene restores normal time and loads the gameplay scene after a
// short wait, while loadinin fills the progress bar.

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/ui/ui.h"

namespace game {

class LoadingScene : public platform::Component {
  public:
    // Sets the game-time scale to 1 (it may arrive at 0), then starts "CL1" with 2 seconds.
    void Start() override;
    // Waits `duration` seconds of scaled time, then loads "GamePlay".
    platform::Routine CL1(float duration);
};

class loadinin : public platform::Component {
  public:
    platform::Ref<platform::Image> fillbar;  // grows by 0.5 per second of scaled time, unbounded

    template <class V>
    void fields(V& v) {
        v("fillbar", fillbar);
    }

    void Update() override;
};

}  // namespace game
