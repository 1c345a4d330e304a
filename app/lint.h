#pragma once
// patrol lint: every shipped scene is built (not started) and checked.

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace platform {
class MeshLibrary;
}

namespace app {

class GameApp;

// A scene's own rules (stored active states, names the flows rely on...), registered by the game
// layer for a scene name. Appends problems.
using SceneCheck = std::function<void(platform::Engine&, std::vector<std::string>& problems)>;
void register_scene_check(const std::string& scene, SceneCheck check);

// Problems of one scene: load errors, every component's own Lint, the scene's checks, and (given
// a mesh library) renderers whose mesh name is neither stock nor in the library.
std::vector<std::string> LintScene(platform::Engine& engine, const std::string& scene,
                                   const platform::MeshLibrary* meshes = nullptr);
// Prints every problem of every scene; returns 1 if there was any, else 0.
int LintAll(GameApp& game, std::ostream& out);

}  // namespace app
