#pragma once
// LevelManager: switches on the selected level's content root, can place the player at the
// level's spawn point, and holds the list whose length is the game's number of levels.

#include <vector>

#include "platform/core/object.h"

namespace game {

class LevelManager : public platform::Component {
  public:
    // One content root per level, entry 0 for level 1; its length is the number of levels.
    std::vector<platform::Ref<platform::GameObject>> Levels;
    // Placed at the level's spawn point on start when `respawnPlayer` is set; may be empty.
    platform::Ref<platform::GameObject> Player;
    bool respawnPlayer = false;
    // One spawn point per level, entry 0 for level 1; only its pose is used.
    std::vector<platform::Ref<platform::GameObject>> playerSpawns;
    // The level this component uses, 1-based.
    int curLevel = 0;
    // Test override: play `testLevelNum` instead of the stored level (and store it).
    bool testLevel = false;
    int testLevelNum = 1;

    template <class V>
    void fields(V& v) {
        v("Levels", Levels);
        v("Player", Player);
        v("respawnPlayer", respawnPlayer);
        v("playerSpawns", playerSpawns);
        v("curLevel", curLevel);
        v("testLevel", testLevel);
        v("testLevelNum", testLevelNum);
    }

    // The number of levels of the game (the length of `Levels`).
    int LevelCount() const { return static_cast<int>(Levels.size()); }

    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;
};

}  // namespace game
