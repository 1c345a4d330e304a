/*
 * Starts a coroutine with the scene that waits, then requests the main menu; no input cuts the
 * wait short.
 */
#include "frontend/splash_scene.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(SplashScene, t) {
    t.routine("lateStart", &SplashScene::lateStart);
}

void SplashScene::Start() {
    StartCoroutine(lateStart());
}

platform::Routine SplashScene::lateStart() {
    co_await platform::wait_seconds(3.0);
    engine().LoadScene("MainMenu");
}

}  // namespace game
