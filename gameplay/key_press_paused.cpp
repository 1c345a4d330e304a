/*
 * Polls four configurable keys each frame and writes the matching scale to the engine, where it
 * stays until something sets it again.
 */
#include "gameplay/key_press_paused.h"

#include <vector>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace game {

PATROL_COMPONENT(KeyPressPaused, t) {}

void KeyPressPaused::Update() {
    platform::Engine& e = engine();
    const platform::Input& input = e.input();
    // Built on each call, so a changed key field counts from the next frame.
    const std::pair<platform::KeyCode, float> keys[] = {
        {motionSlow0, 0.0f}, {motionSlow1, 0.05f}, {motionMedium, 0.3f}, {motionFast, 1.0f}};
    for (const auto& [key, scale] : keys) {
        if (input.GetKeyDown(key)) {
            e.set_timeScale(scale);
            return;
        }
    }
}

}  // namespace game
