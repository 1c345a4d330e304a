/*
 * Start turns the stored unlock level into the state of each button and its lock picture. After a
 * tap, btnSelectLevel and LoadLoading share the chosen level through Preferences rather than an
 * argument. Lint reports the setup gaps that Start otherwise passes over or logs.
 */
#include "frontend/level_selection.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/ads.h"
#include "platform/services/clips.h"
#include "platform/ui/sprites.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(LevelSelection, t) {
    t.handler("btn_back", &LevelSelection::btn_back);
    t.handler("btnSelectLevel", &LevelSelection::btnSelectLevel);
}

void LevelSelection::Start() {
    platform::Engine& e = engine();
    e.ads().HideBanner();
    srcBtnClick = gameObject().AddComponent<platform::AudioSource>();
    e.set_timeScale(1);

    // The index is zero-based and levels start at 1. With a stored unlock level of 3, index 2
    // gives 3 > 3, so level 3 is open, while index 3 gives 4 > 3 and is locked. A stored 0 or
    // negative number locks every level.
    for (size_t i = 0; i < levels.size(); ++i) {
        platform::Button* button = levels[i].get();
        if (!button) continue;
        platform::Transform* lock_t = button->transform().Find("lock");
        platform::GameObject* lock = lock_t ? &lock_t->gameObject() : nullptr;
        // Level i+1 is above the highest unlocked one; compared without subtracting from the
        // stored value, which may be any integer.
        const bool locked = static_cast<int>(i) + 1 > Preferences::Instance().LevelUnlock();
        if (locked) {
            // Disabled before the picture is looked up, so a level whose lock child or image is
            // missing still stays locked.
            button->set_enabled(false);
            platform::Image* image = lock ? lock->GetComponent<platform::Image>() : nullptr;
            if (!image) continue;
            if (!multipleLocks) {
                image->sprite = lockSprite;
            } else if (i < multipleLockSprite.size()) {
                // Indexed like levels; with four pictures and six levels, locked levels 5 and 6
                // keep the picture set in the scene and are logged.
                image->sprite = multipleLockSprite[i];
            } else {
                platform::log("LevelSelection: no lock picture for level " + std::to_string(i + 1));
            }
        } else {
            button->set_enabled(true);
            if (lock) lock->SetActive(false);
        }
    }
}

void LevelSelection::btn_back() {
    engine().LoadScene("MainMenu");
}

void LevelSelection::btnSelectLevel(int levelNum) {
    // Must be stored before the coroutine starts, because LoadLoading takes no level and reads it
    // back after its wait.
    Preferences::Instance().SetLevel(levelNum);
    StartCoroutine(LoadLoading());
}

platform::Routine LevelSelection::LoadLoading() {
    co_await platform::wait_seconds(1.0);
    platform::Engine& e = engine();
    e.ads().HideBanner();
    // Read afresh: a second tap during the wait has stored the level played.
    const int level = Preferences::Instance().Level();
    if (level == 2 || level == 4 || level == 6 || level == 8 || level == 10)
        e.ads().ShowInterstitial();
    e.LoadScene("LoadingScene");
}

void LevelSelection::Lint(std::vector<std::string>& problems) const {
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::string where = "levels[" + std::to_string(i) + "]";
        platform::Button* button = levels[i].get();
        if (!button) {
            problems.push_back(where + " is empty");
            continue;
        }
        platform::Transform* lock = button->transform().Find("lock");
        if (!lock || !lock->gameObject().GetComponent<platform::Image>())
            problems.push_back(where + " has no \"lock\" child with an image");
    }
    // Compares against all levels, locked or not, since progress decides at run time which
    // pictures are needed.
    if (multipleLocks && multipleLockSprite.size() < levels.size())
        problems.push_back("multipleLockSprite holds fewer pictures than levels");
    for (const std::string& sprite : multipleLockSprite)
        if (!platform::IsKnownSprite(sprite))
            problems.push_back("multipleLockSprite names '" + sprite + "', not a known sprite");
    if (!BtnClickClip.empty() && !platform::IsKnownClip(BtnClickClip))
        problems.push_back("BtnClickClip names '" + BtnClickClip + "', not a known clip");
}

}  // namespace game
