/*
 * Builds a complete gameplay scene for the tests that derive from it and keeps raw pointers to its
 * objects for later checks. A test may set the two active flags, then calls `build`, may change
 * the manager's fields, and runs a frame to let the components act. Positions follow from an index
 * or a level number, so a moved object can be told from one left in place. The pointers belong to
 * the scene built last, so after an unload `build` has to run again before they are used.
 */
#pragma once
// A gameplay scene built in code: the manager with every field filled, five player objects,
// start points with distinct poses, the vehicle camera, the minimap, the HUD layers, the panels
// and a level manager with ten level roots.

#include <array>
#include <string>
#include <vector>

#include "frontend/game_fixture.h"
#include "gameplay/game_manager.h"
#include "gameplay/level_manager.h"
#include "gameplay/mission_ui.h"
#include "platform/world/camera.h"
#include "platform/world/minimap.h"

namespace gametest {

class GameplayTest : public GameTest {
  protected:
    // Builds everything; `level` is stored first (nothing reads it before the first frame).
    void build(int level, int unlock = 1) {
        store().values["level"] = level;
        store().values["levelUnlock"] = unlock;
        auto obj = [&](const std::string& name, bool active = true) {
            platform::GameObject& o = make(name);
            o.SetActive(active);
            return &o;
        };
        lm_host = obj("LevelManager");
        levels = lm_host->AddComponent<game::LevelManager>();
        for (int n = 1; n <= 10; ++n) {
            roots[n - 1] = obj("Level" + std::to_string(n), false);
            // Level n sits at index n - 1, and its root starts inactive, so an active root has
            // been switched on by something under test.
            levels->Levels.push_back(roots[n - 1]);
        }
        gm_host = obj("GameManager");
        gm = gm_host->AddComponent<game::GameManager>();
        gm->pnGamePlay = obj("pnGamePlay");
        gm->pnPause = obj("pnPause", false);
        gm->pnLevelComplete = obj("pnLevelComplete", false);
        gm->nextButton = obj("nextButton");
        // The button hangs under a panel that starts hidden. Tests read its own flag through
        // `activeSelf`, so they can check it even while the panel is not shown.
        gm->nextButton->transform().SetParent(&gm->pnLevelComplete->transform());
        gm->pnGameOver = obj("pnGameOver", false);
        // This panel starts visible, unlike the pause and end panels, so that a test can see the
        // manager hide it.
        gm->pnPleaseWait = obj("pnPleaseWait");
        gm->aaaa = obj("aaaa", false);
        for (int i = 0; i < 5; ++i) {
            players[i] = obj("player" + std::to_string(i), players_active);
            players[i]->transform().set_position({100.0f + i, 0, 0});
            gm->player.push_back(players[i]);
        }
        gm->map = obj("map", layers_active);
        minimap = gm->map->AddComponent<platform::Minimap>();
        gm->vehcamera = obj("vehcamera", layers_active);
        camera = gm->vehcamera->AddComponent<platform::VehicleCamera>();
        gm->vehcanvas = obj("vehcanvas", layers_active);
        gm->canvasquad = obj("canvasquad", layers_active);
        gm->touchrig = obj("touchrig", layers_active);
        // The table is indexed by level - 1. Its first two entries are null because levels 1 and 2
        // have no start field, and the loop below begins at 3 so that a null member pointer is
        // never used.
        GameManager::ObjectRef game::GameManager::*starts[] = {
            nullptr,
            nullptr,
            &game::GameManager::level3startposition,
            &game::GameManager::level4startposition,
            &game::GameManager::level5startposition,
            &game::GameManager::level6startposition,
            &game::GameManager::level7startposition,
            &game::GameManager::level8startposition,
            &game::GameManager::level9startposition,
            &game::GameManager::level10startposition,
        };
        for (int n = 3; n <= 10; ++n) {
            platform::GameObject* s = obj("level" + std::to_string(n) + "startposition");
            // Level 7 gets (70, 1, 0) and a yaw of 63 degrees. The height of 1 also sets start
            // points apart from the players, which are placed at height 0.
            s->transform().set_position({10.0f * n, 1, 0});
            s->transform().set_eulerAngles({0, 9.0f * n, 0});
            gm->*starts[n - 1] = s;
        }
    }
    using GameManager = game::GameManager;

    // Initial state of the five players. Like `layers_active`, it is read only inside `build`, so
    // a later change has no effect on a scene already built.
    bool players_active = true;
    bool layers_active = true;
    platform::GameObject* lm_host = nullptr;
    platform::GameObject* gm_host = nullptr;
    game::LevelManager* levels = nullptr;
    GameManager* gm = nullptr;
    std::array<platform::GameObject*, 10> roots{};
    std::array<platform::GameObject*, 5> players{};
    platform::Minimap* minimap = nullptr;
    platform::VehicleCamera* camera = nullptr;
};

}  // namespace gametest
