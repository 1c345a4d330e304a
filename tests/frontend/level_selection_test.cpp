// Level selection: the lock rule at its boundaries, the lock pictures, the delayed hand-over to
// the loading scene with its interstitial rule, and the loading scene itself.

#include "frontend/level_selection.h"

#include <limits>

#include "frontend/game_fixture.h"
#include "frontend/loading_scene.h"
#include "platform/ui/ui.h"

namespace gametest {
namespace {

using game::LevelSelection;

// Drives the level selection screen and the loading scene frame by frame and checks locks,
// pictures, ads and the next scene. The fixture builds a screen of numbered buttons and keeps
// pointers to its parts, where index i belongs to level i + 1. The component does its setup in the
// first frame, so a test sets the store and the component's fields before it runs frames(1). After
// that, a tap stores the level and starts a one-second wait that ends in a scene request.
class LevelSelectionTest : public GameTest {
  protected:
    // Ten level buttons, each with a "lock" child carrying an image, as the scene has them.
    LevelSelection& screen(int count = 10) {
        platform::GameObject& host = make("LevelSelection");
        for (int n = 1; n <= count; ++n) {
            platform::GameObject& b = make("Level" + std::to_string(n));
            buttons.push_back(b.AddComponent<platform::Button>());
            platform::GameObject& lock = make("lock", &b);
            locks.push_back(&lock);
            images.push_back(lock.AddComponent<platform::Image>());
            images.back()->sprite = "none";
        }
        LevelSelection* s = host.AddComponent<LevelSelection>();
        for (platform::Button* b : buttons)
            s->levels.push_back(b);
        s->lockSprite = "shared";
        for (int n = 1; n <= count; ++n)
            s->multipleLockSprite.push_back("lock" + std::to_string(n));
        return *s;
    }
    // Not owned: the engine holds the objects, so these dangle once the scene is unloaded and must
    // be cleared before screen() fills them again.
    std::vector<platform::Button*> buttons;
    std::vector<platform::GameObject*> locks;
    std::vector<platform::Image*> images;
};

TEST_F(LevelSelectionTest, LevelsAboveTheHighestUnlockedAreLocked) {
    // With 3, indices 0 to 2 pass i < unlock, so levels 1 to 3 are playable. Zero and negative
    // values lock even level 1; 10, 11 and the largest int open all ten.
    for (int unlock : {1, 3, 9, 10, 11, 0, -3, std::numeric_limits<int>::min(),
                       std::numeric_limits<int>::max()}) {
        SCOPED_TRACE("levelUnlock " + std::to_string(unlock));
        store().values["levelUnlock"] = unlock;
        // Progress is kept in one shared instance; without dropping it, the value just stored
        // would not be read in the next round.
        game::Preferences::DropInstanceForTests();
        buttons.clear();
        locks.clear();
        images.clear();
        engine.unload_scene();
        screen();
        frames(1);
        for (int i = 0; i < 10; ++i) {
            const bool playable = i < unlock;
            EXPECT_EQ(buttons[i]->enabled(), playable) << "level " << i + 1;
            EXPECT_EQ(buttons[i]->Click(), playable) << "level " << i + 1;
            // A locked level's lock keeps the scene's state and shows the shared picture.
            EXPECT_EQ(locks[i]->activeSelf(), !playable) << "level " << i + 1;
            EXPECT_EQ(images[i]->sprite, playable ? "none" : "shared") << "level " << i + 1;
        }
    }
}

TEST_F(LevelSelectionTest, MultipleLocksShowEachLevelsOwnPicture) {
    store().values["levelUnlock"] = 4;
    LevelSelection& s = screen();
    s.multipleLocks = true;
    frames(1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(images[i]->sprite, i < 4 ? "none" : "lock" + std::to_string(i + 1));
}

TEST_F(LevelSelectionTest, ShortPictureListLocksWithoutReadingPastIt) {
    LevelSelection& s = screen();
    s.multipleLocks = true;
    // Five pictures cover levels 1 to 5, so level 6, index 5, is the first without one: it is
    // still locked but its image keeps "none".
    s.multipleLockSprite.resize(5);
    frames(1);
    EXPECT_EQ(images[4]->sprite, "lock5");
    EXPECT_EQ(images[5]->sprite, "none");
    EXPECT_FALSE(buttons[5]->enabled());
    EXPECT_EQ(logged("LevelSelection: no lock picture for level 6"), 1);
}

TEST_F(LevelSelectionTest, StartHidesBannerAndRestoresTime) {
    engine.set_timeScale(0);
    LevelSelection& s = screen();
    frames(1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_EQ(ads("banner_hide"), 1);
    EXPECT_TRUE(s.srcBtnClick);
}

TEST_F(LevelSelectionTest, InterstitialOnlyBeforeEvenLevelsOneSecondAfterTheTap) {
    for (int level = 0; level <= 11; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        platform::Engine e;
        e.register_scene("LoadingScene", [](platform::Engine&) { return std::string(); });
        game::Preferences::DropInstanceForTests();
        auto* s = e.CreateObject("LevelSelection").AddComponent<LevelSelection>();
        e.frames(1);
        s->btnSelectLevel(level);
        // -99 is outside the levels tried, so a missing write can't pass for a stored one.
        EXPECT_EQ(e.prefs().GetInt("level", -99), level) << "stored at once";
        // Frame 50 completes the second: after 49 nothing has happened yet, and one more brings
        // both the ad and the scene request.
        e.frames(49);
        EXPECT_EQ(e.pending_scene(), "");
        EXPECT_EQ(e.ads().count("interstitial"), 0);
        e.frames(1);
        EXPECT_EQ(e.pending_scene(), "LoadingScene");
        const bool even = level >= 2 && level <= 10 && level % 2 == 0;
        EXPECT_EQ(e.ads().count("interstitial"), even ? 1 : 0);
        EXPECT_EQ(e.ads().count("banner_hide"), 2);
    }
}

TEST_F(LevelSelectionTest, SecondTapWithinTheSecondDecidesTheLevel) {
    LevelSelection& s = screen();
    frames(1);
    // The first wait runs from 0 to 1 s, the second from 0.5 to 1.5 s. At 1 s the stored level is
    // 4, which is even, so one interstitial shows; level 3 would have shown none.
    s.btnSelectLevel(3);
    seconds(0.5);
    s.btnSelectLevel(4);
    seconds(0.5);
    // The first wait ends: it reads the level stored last.
    EXPECT_EQ(engine.pending_scene(), "LoadingScene");
    EXPECT_EQ(progress().Level(), 4);
    EXPECT_EQ(ads("interstitial"), 1);
    frames(30);  // the scene change ends the second wait
    EXPECT_EQ(ads("interstitial"), 1);
}

TEST_F(LevelSelectionTest, BackDuringTheWaitEndsIt) {
    engine.register_scene("MainMenu", [](platform::Engine& e) {
        e.CreateObject("Menu");
        return std::string();
    });
    LevelSelection& s = screen();
    frames(1);
    s.btnSelectLevel(2);
    s.btn_back();
    EXPECT_EQ(engine.pending_scene(), "MainMenu");
    // Twice the length of the wait, so a wait that outlived the scene would have shown the ad for
    // level 2 by now.
    seconds(2);
    EXPECT_EQ(engine.scene_name(), "MainMenu");
    EXPECT_EQ(ads("interstitial"), 0);
    EXPECT_EQ(progress().Level(), 2);
}

TEST_F(GameTest, LoadingSceneEnteredFrozenRestoresTimeAndFillsTheBarInTwoSeconds) {
    platform::Image* image = nullptr;
    engine.register_scene("Loading", [&image](platform::Engine& e) {
        platform::GameObject& host = e.CreateObject("LoadingScene");
        image = e.CreateObject("fillbar").AddComponent<platform::Image>();
        image->fillAmount = 0;
        host.AddComponent<game::LoadingScene>();
        host.AddComponent<game::loadinin>()->fillbar = image;
        return std::string();
    });
    engine.set_timeScale(0);  // as the completion flow of some levels leaves it
    engine.LoadScene("Loading");
    frames(1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    // 99 frames of 0.02 s make 1.98 s and a fill of 0.99, half a unit per second; the hundredth
    // reaches 2 s and requests GamePlay.
    frames(98);
    EXPECT_EQ(engine.pending_scene(), "");
    EXPECT_NEAR(image->fillAmount, 0.99f, 1e-4);
    frames(1);
    EXPECT_EQ(engine.pending_scene(), "GamePlay");
    EXPECT_NEAR(image->fillAmount, 1.0f, 1e-4);
}

TEST_F(GameTest, LoadingBarIsNeitherResetNorCapped) {
    platform::GameObject& o = make("bar");
    auto* image = o.AddComponent<platform::Image>();
    image->fillAmount = 0.75f;
    o.AddComponent<game::loadinin>()->fillbar = image;
    seconds(1);
    // 0.75 plus 0.5 for one second gives 1.25, past a full bar. At time scale 0 the bar then
    // stands still although frames go on.
    EXPECT_NEAR(image->fillAmount, 1.25f, 1e-4);
    engine.set_timeScale(0);
    seconds(1);
    EXPECT_NEAR(image->fillAmount, 1.25f, 1e-4);
}

}  // namespace
}  // namespace gametest
