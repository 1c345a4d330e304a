#pragma once
// GameManager: runs the gameplay scene. It sets the scene up for the stored level (player
// object, start point, vehicle camera and minimap targets, control layer), owns the play, pause,
// completion, game-over and please-wait panels, and turns the first end-of-level report into
// the success or failure flow.
//
// Level scripts reach it through `GameManager::instance`; the mission director through the
// first GameManager of the scene; the countdown through a scene-set reference.

#include <string>
#include <vector>

#include "gameplay/level_manager.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace game {

class GameManager : public platform::Component {
  public:
    using ObjectRef = platform::Ref<platform::GameObject>;

    // --- Scene-set fields ---------------------------------------------------------------------
    ObjectRef pnLevelComplete;  // shown when levels 1-9 are completed
    ObjectRef pnGamePlay;       // the play HUD
    ObjectRef pnGameOver;       // shown when the level is lost
    ObjectRef pnPause;
    ObjectRef nextButton;    // the next-level button on the completion panel
    ObjectRef pnPleaseWait;  // shown while the scene is being left
    // The scene's level content; found on start when left empty.
    platform::Ref<LevelManager> levelManager;
    // The manager of the running gameplay scene (set when the manager is created; cleared only
    // when that manager is destroyed, so it never dangles).
    static GameManager* instance;
    // Player objects: 0, 1 police cars, 2 the bus, 3 the officer on foot, 4 the motorbike.
    std::vector<ObjectRef> player;
    ObjectRef map;         // carries the minimap
    ObjectRef canvasquad;  // second HUD canvas (level 9)
    ObjectRef vehcanvas;   // the vehicle controller's HUD
    ObjectRef vehcamera;   // carries the vehicle follow camera
    ObjectRef level4startposition;
    ObjectRef level3startposition;
    ObjectRef level5startposition;
    ObjectRef level6startposition;
    ObjectRef level7startposition;
    ObjectRef touchrig;  // the touch-control rig for the on-foot levels
    ObjectRef level9startposition;
    ObjectRef level10startposition;
    ObjectRef level8startposition;
    bool isCompleted = false;  // set once by LevelComplete
    bool isOver = false;       // set once by GameOver
    ObjectRef aaaa;            // shown when the last level is completed

    template <class V>
    void fields(V& v) {
        v("pnLevelComplete", pnLevelComplete);
        v("pnGamePlay", pnGamePlay);
        v("pnGameOver", pnGameOver);
        v("pnPause", pnPause);
        v("nextButton", nextButton);
        v("pnPleaseWait", pnPleaseWait);
        v("levelManager", levelManager);
        v("player", player);
        v("map", map);
        v("canvasquad", canvasquad);
        v("vehcanvas", vehcanvas);
        v("vehcamera", vehcamera);
        v("level4startposition", level4startposition);
        v("level3startposition", level3startposition);
        v("level5startposition", level5startposition);
        v("level6startposition", level6startposition);
        v("level7startposition", level7startposition);
        v("touchrig", touchrig);
        v("level9startposition", level9startposition);
        v("level10startposition", level10startposition);
        v("level8startposition", level8startposition);
        v("isCompleted", isCompleted);
        v("isOver", isOver);
        v("aaaa", aaaa);
    }

    ~GameManager() override;

    // --- Lifecycle ----------------------------------------------------------------------------
    void Awake() override;
    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;

    // --- Pause ---------------------------------------------------------------------------------
    void btn_pause();
    void btn_resume();

    // --- End of level: only the first report of each kind acts; the first of the two decides.
    void LevelComplete();
    void GameOver();
    // The rewarded video's completion callback: one line on the ad service's message writer.
    void CompleteMethod(bool completed, std::string advertiser);

    // --- Leaving the scene ---------------------------------------------------------------------
    void btn_Next();
    void btn_Replay();
    void btn_MainMenu();
    void btn_moreFun();

    // The number of levels: the length of the level manager's `Levels` (0 without one).
    int LevelCount() const;
    // The level's outcome is known: completed or lost. Clocks stop counting from here on.
    bool Decided() const { return isCompleted || isOver; }

  private:
    platform::Routine waitlevelComplete();
    platform::Routine waitGameOver();
    platform::Routine lateMenuGo();
    void SetUpLevel(int level);
};

}  // namespace game
