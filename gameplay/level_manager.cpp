/*
 * Settles on start which level is played, moves the player to its spawn point if asked, then
 * activates its content root. The number comes from the stored preferences or from the test
 * fields, which also overwrite the stored one. No root is switched off here, so the others stay as
 * the scene has them.
 */
#include "gameplay/level_manager.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(LevelManager, t) {}

void LevelManager::Start() {
    Preferences& prefs = Preferences::Instance();
    if (testLevel) {
        curLevel = testLevelNum;
        prefs.SetLevel(testLevelNum);
    } else {
        curLevel = prefs.Level();
    }

    // A stored level outside the list is bad progress data: the content stays as the scene has
    // it rather than switching on some other level's root.
    if (curLevel < 1 || curLevel > LevelCount()) {
        platform::log("LevelManager: level " + std::to_string(curLevel) + " is outside 1 to " +
                      std::to_string(LevelCount()) + "; no level content switched on");
    } else {
        // Levels count from 1 and both lists from 0, so level 3 uses entry 2 of each.
        const size_t index = static_cast<size_t>(curLevel - 1);
        if (Player && respawnPlayer) {
            // playerSpawns may be shorter than Levels, hence its own check; without a spawn the
            // player stays put and the root is still activated.
            if (index < playerSpawns.size() && playerSpawns[index]) {
                platform::Transform& spawn = playerSpawns[index]->transform();
                Player->transform().set_position(spawn.position());
                Player->transform().set_rotation(spawn.rotation());
            } else {
                platform::log("LevelManager: no player spawn for level " +
                              std::to_string(curLevel));
            }
        }
        if (platform::GameObject* root = Levels[index].get()) root->SetActive(true);
    }
    platform::log("level " + std::to_string(prefs.Level()));
}

void LevelManager::Lint(std::vector<std::string>& problems) const {
    for (size_t i = 0; i < Levels.size(); ++i)
        if (!Levels[i]) problems.push_back("Levels[" + std::to_string(i) + "] is empty");
    if (respawnPlayer && Player && playerSpawns.size() < Levels.size())
        problems.push_back("playerSpawns holds fewer entries than Levels");
}

}  // namespace game
