// The splash's timed hand-over to the menu, and the consent panel's shown/hidden state, its
// unflushed acceptance and its privacy link.

#include "frontend/game_fixture.h"
#include "frontend/privacy_policy_controller.h"
#include "frontend/splash_scene.h"
#include "platform/services/app.h"
#include "platform/services/settings.h"

namespace gametest {
namespace {

using game::PrivacyPolicyController;

// The wait is measured from the component's start in the first frame. At 2.98 seconds nothing may
// be pending yet, and the one further frame has to carry the timer over 3, so both sides of the
// limit are pinned.
TEST_F(GameTest, SplashLoadsMainMenuAfterThreeSecondsOfScaledTime) {
    make("Splash").AddComponent<game::SplashScene>();
    frames(1);  // starts here
    seconds(2.98);
    EXPECT_EQ(engine.pending_scene(), "");
    frames(1);
    EXPECT_EQ(engine.pending_scene(), "MainMenu");
}

TEST_F(GameTest, SplashWaitsWhileTimeIsFrozen) {
    make("Splash").AddComponent<game::SplashScene>();
    // The scale drops to 0 before the first frame, so ten seconds of frames add nothing to the
    // wait. The three seconds run afterwards at scale 1 then have to be enough to request the
    // menu.
    engine.set_timeScale(0);
    seconds(10);
    EXPECT_EQ(engine.pending_scene(), "");
    engine.set_timeScale(1);
    seconds(3);
    EXPECT_EQ(engine.pending_scene(), "MainMenu");
}

class ConsentPanelTest : public GameTest {
  protected:
    // Each call makes a new object and points `controller` at its component, so a click sent
    // through `controller` reaches the panel made last.
    platform::GameObject& panel() {
        platform::GameObject& p = make("pnPrivacyPolicy");
        controller = p.AddComponent<PrivacyPolicyController>();
        return p;
    }
    PrivacyPolicyController* controller = nullptr;
};

TEST_F(ConsentPanelTest, ShownUnlessPolicyAgreedIsExactlyOne) {
    // The empty optional stands for a key that was never stored. The other values surround 1 to
    // show that the test is for equality, not for non-zero or positive.
    const std::optional<int> stored[] = {std::nullopt, 0, 2, -1, 1};
    for (std::optional<int> value : stored) {
        store().values.clear();
        if (value) store().values["PolicyAgreed"] = *value;
        platform::GameObject& p = panel();
        frames(1);
        // An empty optional compares unequal to 1, so a missing key expects a visible panel
        // without a case of its own. The -999 only labels that case in a failure message.
        EXPECT_EQ(p.activeSelf(), value != 1) << "PolicyAgreed " << (value ? *value : -999);
        engine.Destroy(&p);
        frames(1);
    }
}

TEST_F(ConsentPanelTest, AcceptingHidesAtOnceRecordsConsentAndDoesNotFlush) {
    platform::GameObject& p = panel();
    frames(1);
    ASSERT_TRUE(p.activeSelf());
    // The count is taken after the start frame, so the comparison below covers only flushes caused
    // by the click.
    const int flushes = store().flushes;

    controller->OnClickContinueButton();

    EXPECT_FALSE(p.activeSelf());
    EXPECT_EQ(store().values["PolicyAgreed"], 1);
    EXPECT_EQ(store().flushes, flushes);
    // `count` looks the key up without adding it, which `[]` on a standard map would do.
    EXPECT_EQ(store().flushed.count("PolicyAgreed"), 0u);
    EXPECT_EQ(storage->record.value, std::optional<bool>(true));
    EXPECT_TRUE(engine.ads().UserConsentWasSet());
    // The next save of progress carries it to disk.
    progress().SetScore(5);
    // Saving a score flushes the consent key too, although that key was written earlier by another
    // class.
    EXPECT_EQ(store().flushed["PolicyAgreed"], 1);
}

TEST_F(ConsentPanelTest, PrivacyLinkOpensTheConfiguredPageAndLeavesThePanelOpen) {
    engine.settings().Set("urls.privacy", "https://example.org/privacy");
    platform::GameObject& p = panel();
    frames(1);
    controller->OnClickPrivayButton();
    ASSERT_EQ(engine.app().opened_urls().size(), 1u);
    EXPECT_EQ(engine.app().opened_urls()[0], "https://example.org/privacy");
    EXPECT_TRUE(p.activeSelf());
    EXPECT_FALSE(engine.ads().UserConsentWasSet());
}

TEST_F(ConsentPanelTest, ProgressResetForgetsAcceptanceButNotTheAdServiceRecord) {
    platform::GameObject& p = panel();
    frames(1);
    controller->OnClickContinueButton();
    progress().Reset();
    // The reset removes the key from the store, but the ad service holds its own record. The panel
    // built next goes by the store, so it shows again.
    EXPECT_FALSE(store().HasKey("PolicyAgreed"));
    EXPECT_TRUE(engine.ads().UserConsentWasSet());
    engine.Destroy(&p);
    frames(1);
    platform::GameObject& again = panel();
    frames(1);
    EXPECT_TRUE(again.activeSelf());
}

}  // namespace
}  // namespace gametest
