#pragma once
// SplashScene: the game's opening screen; three seconds of scaled time, then the main menu.

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace game {

class SplashScene : public platform::Component {
  public:
    void Start() override;
    platform::Routine lateStart();
};

}  // namespace game
