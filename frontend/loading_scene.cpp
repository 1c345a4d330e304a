/*
 * Sets time running and changes to the gameplay scene after a two-second wait, while a separate
 * component advances the progress bar; the two share no state.
 */
#include "frontend/loading_scene.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(LoadingScene, t) {
    t.routine("CL1", &LoadingScene::CL1);
}
PATROL_COMPONENT(loadinin, t) {}

void LoadingScene::Start() {
    engine().set_timeScale(1);
    // Started by name, so the string must match the routine registered above.
    StartCoroutine("CL1", platform::Value(2.0f));
}

platform::Routine LoadingScene::CL1(float duration) {
    co_await platform::wait_seconds(duration);
    engine().LoadScene("GamePlay");
}

void loadinin::Update() {
    // A bar that starts empty reaches 1 in the 2 seconds CL1 waits.
    if (platform::Image* bar = fillbar.get()) bar->fillAmount += 0.5f * engine().deltaTime();
}

}  // namespace game
