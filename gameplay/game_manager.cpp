/*
 * Sets up the gameplay scene for the stored level, then handles pause, completion, failure and
 * leaving. Start freezes time and applies one row of a ten-row table, which says which player
 * entries are on, where the active one starts and which control layers show. The two end events
 * latch flags, so the first to arrive picks the outcome and repeats are ignored. Preferences
 * carries progress between scenes: completion may raise the unlocked level, and btn_Next advances
 * the current one before requesting the loading scene.
 */
#include "gameplay/game_manager.h"

#include <string>

#include "gameplay/world_links.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/ads.h"
#include "platform/services/audio.h"
#include "progress/preferences.h"

namespace game {

// Names the manager whose Awake ran last, and is null before the first one and after that manager
// is destroyed.
GameManager* GameManager::instance = nullptr;

PATROL_COMPONENT(GameManager, t) {
    t.handler("btn_pause", &GameManager::btn_pause);
    t.handler("btn_resume", &GameManager::btn_resume);
    t.handler("LevelComplete", &GameManager::LevelComplete);
    t.handler("GameOver", &GameManager::GameOver);
    t.handler("btn_Next", &GameManager::btn_Next);
    t.handler("btn_Replay", &GameManager::btn_Replay);
    t.handler("btn_MainMenu", &GameManager::btn_MainMenu);
    t.handler("btn_moreFun", &GameManager::btn_moreFun);
}

namespace {

// An empty reference is skipped silently, unlike in SetUpLevel, where a missing object is logged.
void set_active(const GameManager::ObjectRef& ref, bool on) {
    if (platform::GameObject* o = ref.get()) o->SetActive(on);
}

// One row of the level set-up: which player entries go off and which one comes on, where it
// starts, what follows it, and the control layer. Switch::Keep leaves an object as the scene has
// it.
enum class Switch { Keep, Off, On };
// Just the first deactivated_count elements of `deactivated` count. The rest are zero-filled and
// would otherwise read as player[0]: level 1 lists {2}, which is stored as 2, 0, 0, 0.
struct LevelRow {
    int deactivated[4];
    int deactivated_count;
    int activated;
    GameManager::ObjectRef GameManager::*start;  // null: the scene's placement stands
    bool camera_follows;                         // the vehicle camera gets the activated entry
    Switch vehcanvas, touchrig, vehcamera, canvasquad;
};

constexpr Switch K = Switch::Keep, Off = Switch::Off, On = Switch::On;

// Row index is the level minus one. Level 3, for example, turns entries 2 and 0 off and entry 1
// on, places it at level3startposition with the vehicle camera following, shows vehcanvas, hides
// touchrig and leaves the last two layers alone.
const LevelRow kRows[10] = {
    {{2}, 1, 0, nullptr, true, On, Off, K, K},
    {{0}, 1, 2, nullptr, true, K, Off, K, K},
    {{2, 0}, 2, 1, &GameManager::level3startposition, true, On, Off, K, K},
    {{0, 2}, 2, 1, &GameManager::level4startposition, true, K, Off, K, K},
    {{2, 1}, 2, 0, &GameManager::level5startposition, true, On, Off, K, K},
    {{2, 1}, 2, 0, &GameManager::level6startposition, true, On, Off, K, K},
    {{2, 1, 0}, 3, 3, &GameManager::level7startposition, false, Off, On, Off, Off},
    {{2, 1}, 2, 0, &GameManager::level8startposition, true, On, Off, K, K},
    {{2, 1, 0, 3}, 4, 4, &GameManager::level9startposition, true, Off, Off, K, On},
    {{2, 1, 0}, 3, 3, &GameManager::level10startposition, false, Off, On, Off, K},
};

// Gives the log a name for the row's member pointer. Indexed by the level itself, not level minus
// one; the blanks cover 0 to 2, which have no start field. Valid for 0 to 10, and called just for
// rows that have one.
const char* start_field_name(int level) {
    static const char* const names[] = {
        "",
        "",
        "",
        "level3startposition",
        "level4startposition",
        "level5startposition",
        "level6startposition",
        "level7startposition",
        "level8startposition",
        "level9startposition",
        "level10startposition",
    };
    return names[level];
}

}  // namespace

// --- Lifecycle ------------------------------------------------------------------------------

void GameManager::Awake() {
    instance = this;
}

// If a newer manager's Awake has already replaced the static, destroying the older one leaves it
// alone.
GameManager::~GameManager() {
    // The static must not outlive the manager it names: a level script of a later scene that
    // runs before the next manager exists finds it empty instead of dangling.
    if (instance == this) instance = nullptr;
}

void GameManager::Start() {
    platform::Engine& e = engine();
    e.ads().HideBanner();
    // The level begins frozen. In this class time runs again through btn_resume or btn_MainMenu.
    e.set_timeScale(0);
    e.audio().set_paused(false);
    set_active(pnPleaseWait, false);
    // A manager assigned in the scene wins; the search is the fallback. LevelCount depends on the
    // result.
    if (!levelManager) levelManager = e.FindObjectOfType<LevelManager>();
    SetUpLevel(Preferences::Instance().Level());
}

void GameManager::SetUpLevel(int level) {
    // The stored level may be any integer, so this guards the table index. At 0 or 11 the scene
    // stays as it was authored.
    if (level < 1 || level > 10) {
        platform::log("GameManager: no set-up for level " + std::to_string(level));
        return;
    }
    const LevelRow& row = kRows[level - 1];
    const std::string where = "GameManager: level " + std::to_string(level) + " needs ";
    // A missing field skips every setting that depends on it, whole, with one line naming it.
    auto entry = [&](int i) -> platform::GameObject* {
        platform::GameObject* o =
            static_cast<size_t>(i) < player.size() ? player[static_cast<size_t>(i)].get() : nullptr;
        if (!o) platform::log(where + "player[" + std::to_string(i) + "]");
        return o;
    };
    auto layer = [&](Switch s, const ObjectRef& ref, const char* name) {
        // Comes before the null check, so an object the row does not touch is not reported as
        // missing.
        if (s == Switch::Keep) return;
        if (!ref) return platform::log(where + name);
        ref->SetActive(s == Switch::On);
    };

    world_links::EnableSteeringWheel();
    // The listed entries go off before the new one comes on. A missing one is logged and the
    // others are still handled.
    for (int k = 0; k < row.deactivated_count; ++k)
        if (platform::GameObject* o = entry(row.deactivated[k])) o->SetActive(false);

    platform::GameObject* active = entry(row.activated);
    if (active) {
        active->SetActive(true);
        if (row.start) {
            if (platform::GameObject* start = (this->*row.start).get()) {
                // Position and rotation are copied once; the entry is not parented to the marker,
                // and its scale stays.
                active->transform().set_position(start->transform().position());
                active->transform().set_rotation(start->transform().rotation());
            } else {
                platform::log(where + start_field_name(level));
            }
        }
        // The null test comes first so that vehcamera is not dereferenced when empty; an empty
        // field and a failed SetCameraTarget log the same line. Levels 7 and 10 skip this, as
        // their rows turn that camera off.
        if (row.camera_follows && !(vehcamera && world_links::SetCameraTarget(*vehcamera, *active)))
            platform::log(where + "vehcamera");
        if (!(map && world_links::SetMinimapTarget(*map, *active))) platform::log(where + "map");
    }
    layer(row.vehcanvas, vehcanvas, "vehcanvas");
    layer(row.touchrig, touchrig, "touchrig");
    layer(row.vehcamera, vehcamera, "vehcamera");
    layer(row.canvasquad, canvasquad, "canvasquad");
}

void GameManager::Lint(std::vector<std::string>& problems) const {
    // levelManager is not listed, because Start searches for one when the field is empty.
    const std::pair<const char*, const ObjectRef*> needed[] = {
        {"pnLevelComplete", &pnLevelComplete},
        {"pnGamePlay", &pnGamePlay},
        {"pnGameOver", &pnGameOver},
        {"pnPause", &pnPause},
        {"nextButton", &nextButton},
        {"pnPleaseWait", &pnPleaseWait},
        {"map", &map},
        {"canvasquad", &canvasquad},
        {"vehcanvas", &vehcanvas},
        {"vehcamera", &vehcamera},
        {"level3startposition", &level3startposition},
        {"level4startposition", &level4startposition},
        {"level5startposition", &level5startposition},
        {"level6startposition", &level6startposition},
        {"level7startposition", &level7startposition},
        {"level8startposition", &level8startposition},
        {"level9startposition", &level9startposition},
        {"level10startposition", &level10startposition},
        {"touchrig", &touchrig},
        {"aaaa", &aaaa},
    };
    for (const auto& [name, ref] : needed)
        if (!*ref) problems.push_back(std::string(name) + " is empty");
    // The level table uses player indices 0 to 4.
    if (player.size() < 5) problems.push_back("player holds fewer than five entries");
    for (size_t i = 0; i < player.size() && i < 5; ++i)
        if (!player[i]) problems.push_back("player[" + std::to_string(i) + "] is empty");
}

// Without a level manager the count is 0, so completion unlocks nothing and btn_Next does not
// advance from level 1 or above.
int GameManager::LevelCount() const {
    LevelManager* lm = levelManager.get();
    return lm ? lm->LevelCount() : 0;
}

// --- Pause ----------------------------------------------------------------------------------

void GameManager::btn_pause() {
    // This also halts scaled waits in progress, such as the two seconds after a level ends, until
    // time runs again.
    engine().set_timeScale(0);
    set_active(pnGamePlay, false);
    set_active(pnPause, true);
    engine().ads().ShowInterstitial();
}

void GameManager::btn_resume() {
    engine().set_timeScale(1);
    set_active(pnGamePlay, true);
    set_active(pnPause, false);
}

// --- End of level ---------------------------------------------------------------------------

void GameManager::LevelComplete() {
    if (isCompleted) return;
    isCompleted = true;
    platform::log("Level Complete Fun");
    // After a loss the completed flag is still raised, but no win sequence starts, so nothing is
    // unlocked.
    if (!isOver) StartCoroutine(waitlevelComplete());
}

platform::Routine GameManager::waitlevelComplete() {
    platform::Engine& e = engine();
    platform::log("Level Complete");
    // Owned by this component: a video that closes after the scene was left calls nothing.
    e.ads().ShowRewardedVideo(
        [this](bool completed, std::string advertiser) {
            CompleteMethod(completed, std::move(advertiser));
        },
        lifetime());

    // The unlock does not depend on how the video ends; CompleteMethod just displays that result.
    Preferences& prefs = Preferences::Instance();
    const int levels = LevelCount();
    // Finishing the newest unlocked level is what opens another. With 10 levels, finishing 4 while
    // 4 is the highest stores 5; replaying 2 changes nothing, and finishing 10 stays at 10.
    if (prefs.Level() == prefs.LevelUnlock() && prefs.LevelUnlock() < levels)
        prefs.SetLevelUnlock(prefs.LevelUnlock() + 1);

    set_active(pnGamePlay, false);
    const int level = prefs.Level();
    // Level 10 shows `aaaa` in place of the usual panel; a level outside 1 to 10 shows neither.
    if (level >= 1 && level <= 9)
        set_active(pnLevelComplete, true);
    else if (level == 10)
        set_active(aaaa, true);
    // On the last level there is nothing to go on to.
    if (level >= levels) set_active(nextButton, false);

    co_await platform::wait_seconds(2.0);
    // Sound plays on for two seconds under the panel. It stays paused until a later Start, here or
    // in the main menu, switches it back on.
    e.audio().set_paused(true);
}

void GameManager::GameOver() {
    if (isOver) return;
    isOver = true;
    platform::log("Game Over Fun");
    // Mirrors LevelComplete: a loss reported after a win raises its flag but shows no panel.
    if (!isCompleted) StartCoroutine(waitGameOver());
}

platform::Routine GameManager::waitGameOver() {
    set_active(pnGameOver, true);
    set_active(pnGamePlay, false);
    // The panel is up at once; the interstitial follows two seconds later.
    co_await platform::wait_seconds(2.0);
    engine().ads().ShowInterstitial();
}

void GameManager::CompleteMethod(bool completed, std::string advertiser) {
    engine().ads().DisplayMessage("Closed rewarded from: " + advertiser + " -> Completed " +
                                  (completed ? "True" : "False"));
}

// --- Leaving the scene ----------------------------------------------------------------------

void GameManager::btn_Next() {
    Preferences& prefs = Preferences::Instance();
    // On the last level the number stays put, so the same level loads again.
    if (prefs.Level() < LevelCount()) prefs.SetLevel(prefs.Level() + 1);
    set_active(pnPleaseWait, true);
    engine().LoadScene("LoadingScene");
}

void GameManager::btn_Replay() {
    set_active(pnPleaseWait, true);
    // The stored level is untouched, so the same one is set up again. Time may still be stopped
    // here; LoadingScene sets the scale to 1 itself.
    engine().LoadScene("LoadingScene");
}

void GameManager::btn_MainMenu() {
    // Needed before the coroutine: from the pause panel the scale is 0, and the half-second wait
    // in lateMenuGo would never end.
    engine().set_timeScale(1);
    StartCoroutine(lateMenuGo());
}

platform::Routine GameManager::lateMenuGo() {
    set_active(pnPleaseWait, true);
    co_await platform::wait_seconds(0.5);
    engine().LoadScene("MainMenu");
}

void GameManager::btn_moreFun() {}

}  // namespace game
