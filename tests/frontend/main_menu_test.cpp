// The main menu's start (splash ad, restored time and sound, the rating counter) and its buttons.

#include <limits>

#include "frontend/game_fixture.h"
#include "frontend/main_menu_ui.h"
#include "platform/services/app.h"
#include "platform/services/audio.h"
#include "platform/services/settings.h"

namespace gametest {
namespace {

using game::MainMenuUI;

// Starts a main menu and checks what its first frame does and what its buttons do afterwards.
// menu() sets the clip and the overlay on the component before the frame that runs its start code,
// and the button tests run that frame first because it sets up the click source and hides the
// overlay. The tables of cases build their own menus, without clip or overlay, and drop the shared
// progress instance so that each case reads its own stored values.
class MainMenuTest : public GameTest {
  protected:
    MainMenuUI& menu() {
        platform::GameObject& o = make("MainMenuUI");
        loading = &make("TemporaryLoading");
        MainMenuUI* m = o.AddComponent<MainMenuUI>();
        m->BtnClickClip = "click";
        m->TemporaryLoading = loading;
        return *m;
    }
    platform::GameObject* loading = nullptr;
};

TEST_F(MainMenuTest, SplashAdFollowsTheAdServiceRecordNotPolicyAgreed) {
    struct Case {
        bool policy_agreed;
        std::optional<bool> consent_record;
        int splash_ads;
    };
    // The ad depends on whether a consent record exists, not on its answer: true and false both
    // give one ad, nullopt none, whatever PolicyAgreed says.
    const Case cases[] = {
        {false, std::nullopt, 0},
        {true, std::nullopt, 0},  // a store reset elsewhere: the key is there, the record is not
        {false, true, 1},         // progress reset: the record survives
        {true, false, 1},         // a decision of "no" is still a decision on record
    };
    for (const Case& c : cases) {
        platform::Engine fresh;
        auto s = std::make_unique<CountingStorage>();
        // The storage is filled before it is moved into the engine, as s is empty after that.
        if (c.policy_agreed) s->store.values["PolicyAgreed"] = 1;
        s->record.value = c.consent_record;
        fresh.set_storage(std::move(s));
        game::Preferences::DropInstanceForTests();
        fresh.CreateObject("MainMenuUI").AddComponent<MainMenuUI>();
        fresh.frames(1);
        EXPECT_EQ(fresh.ads().count("splash"), c.splash_ads)
            << "PolicyAgreed " << c.policy_agreed << " record "
            << (c.consent_record ? (*c.consent_record ? "yes" : "no") : "none");
    }
}

TEST_F(MainMenuTest, StartRestoresTimeAndSoundAndHidesTheLoadingOverlay) {
    engine.set_timeScale(0);
    engine.audio().set_paused(true);
    MainMenuUI& m = menu();
    frames(1);
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_FALSE(engine.audio().paused());
    EXPECT_FALSE(loading->activeSelf());
    ASSERT_TRUE(m.srcBtnClick);
    EXPECT_EQ(&m.srcBtnClick->gameObject(), &m.gameObject());
}

TEST_F(MainMenuTest, RatingCounterLogsEachStartAndEveryEighth) {
    struct Case {
        int stored;  // -1: absent, so the default 1 applies
        const char* number;
        bool rate_line;
    };
    // The stored value goes up by one and the extra line comes when the result divides by 8: 7
    // gives 8, -9 gives -8. The largest int wraps to -2147483648, also a multiple of 8.
    const Case cases[] = {
        {-1, "2", false},
        {7, "8", true},
        {8, "9", false},
        {15, "16", true},
        {23, "24", true},
        {-9, "-8", true},  // out-of-range counters still count on
        {std::numeric_limits<int>::max(), "-2147483648", true},  // and wrap round at the top
    };
    for (const Case& c : cases) {
        engine.log().clear();
        store().values.clear();
        if (c.stored != -1) store().values["rateUs"] = c.stored;
        game::Preferences::DropInstanceForTests();
        platform::GameObject& o = make("MainMenuUI");
        o.AddComponent<MainMenuUI>();
        frames(1);
        // Stops here if nothing was logged, since the next line reads the first entry.
        ASSERT_GE(engine.log().lines().size(), 1u) << c.number;
        EXPECT_EQ(engine.log().lines()[0].text, c.number);
        EXPECT_EQ(logged("in rateus"), c.rate_line ? 1 : 0) << c.number;
        if (c.rate_line) {
            EXPECT_EQ(engine.log().lines()[1].text, "in rateus");
        }
        // Reads flushed, not values, so a counter that was set but not flushed fails. flushed is
        // not cleared between cases, but the expected numbers all differ, so an old one can't
        // pass.
        EXPECT_EQ(store().flushed["rateUs"], std::stoi(c.number)) << "saved at once";
        engine.Destroy(&o);
        frames(1);
    }
}

TEST_F(MainMenuTest, PlayShowsOverlayClicksAndLoadsLevelSelection) {
    MainMenuUI& m = menu();
    frames(1);
    m.btn_Play();
    // The first frame hid the overlay, so seeing it active now is the work of btn_Play.
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_EQ(m.srcBtnClick->play_count(), 1);
    EXPECT_EQ(m.srcBtnClick->clip, "click");
    EXPECT_EQ(engine.pending_scene(), "LevelSelection");
}

TEST_F(MainMenuTest, LinkButtonsOpenTheirSettingsAndRemoveAdsOnlyClicks) {
    engine.settings().Set("urls.store_page", "https://store.example/app");
    engine.settings().Set("urls.more_games", "https://store.example/dev");
    MainMenuUI& m = menu();
    frames(1);
    m.btn_rate_Now();
    m.btn_More_Fun();
    m.btn_RemoveAds();
    const auto& urls = engine.app().opened_urls();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], "https://store.example/app");
    EXPECT_EQ(urls[1], "https://store.example/dev");
    // Three buttons were pressed and each clicked, though just two opened a page.
    EXPECT_EQ(m.srcBtnClick->play_count(), 3);
    EXPECT_EQ(engine.pending_scene(), "");
}

}  // namespace
}  // namespace gametest
