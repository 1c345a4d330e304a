// The ad test panel against the simulated ad service: what each button requests and what the
// label says, with and without a consent decision on record.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/ad_manager_testing.h"
#include "platform/core/engine.h"
#include "platform/services/ads.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"

namespace {

using game::adManagerTesting;

// Each test gets its own engine holding the panel and its label. Time moves only through
// engine.frame and engine.frames, so a test decides exactly how much of a video has played.
class AdPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One second is 50 frames of 0.02, which the frame counts in the tests below rely on.
        engine.settings().Set("ads.rewarded_seconds", "1");
        build();
    }
    void build() {
        platform::GameObject& obj = engine.CreateObject("AdManager");
        label = engine.CreateObject("OutPut").AddComponent<platform::Text>();
        panel = obj.AddComponent<adManagerTesting>();
        // The label is attached before the first frame, because that frame runs the panel's Start.
        panel->OutPut = label;
        engine.frame(0.02);  // Start
    }
    platform::AdService& ads() { return engine.ads(); }
    // Calls the panel's method directly, with no click passing through the UI.
    void press(void (adManagerTesting::*button)()) { (panel->*button)(); }

    platform::Engine engine;
    platform::Text* label = nullptr;
    adManagerTesting* panel = nullptr;
};

// One row per show button: the method, the kind of request it should leave with the service, and
// the label text it should set.
struct ShowButton {
    const char* name;
    void (adManagerTesting::*press)();
    const char* kind;
    const char* message;
};
const ShowButton kShowButtons[] = {
    {"banner", &adManagerTesting::showBannerAd, "banner_show", "Showing Banner ad"},
    {"interstitial", &adManagerTesting::showInterstitialAd, "interstitial", "Showing interstitial"},
    {"rewarded", &adManagerTesting::showRewardedAd, "rewarded", "Showing rewarded ad"},
};

TEST_F(AdPanelTest, TheSplashAdIsRequestedOnStartWithoutConsent) {
    EXPECT_FALSE(ads().UserConsentWasSet());
    EXPECT_EQ(ads().count("splash"), 1);
    // The total is checked as well, so a request of any other kind at start would fail the test.
    EXPECT_EQ(ads().requests().size(), 1u);
}

TEST_F(AdPanelTest, WithoutADecisionOnRecordEveryShowButtonRequestsNothing) {
    for (const ShowButton& b : kShowButtons) {
        SCOPED_TRACE(b.name);
        // Cleared each time, so the text left by the previous button cannot satisfy the check.
        label->text = "";
        press(b.press);
        EXPECT_EQ(label->text, "Consent is not set");
        EXPECT_EQ(ads().count(b.kind), 0);
    }
    // Two seconds, long enough for a one-second video to have closed and reported if one had been
    // started.
    engine.frames(100, 0.02);
    EXPECT_EQ(ads().requests().size(), 1u);  // the splash only
    EXPECT_TRUE(ads().displayed_messages().empty());
}

// What unlocks the buttons is that a decision exists, not which one: the second pass records a
// refusal and expects the same requests.
TEST_F(AdPanelTest, AnyDecisionOnRecordLetsEachShowButtonRequestItsAd) {
    for (bool consent : {true, false}) {
        SCOPED_TRACE(consent ? "consent given through the panel" : "consent declined elsewhere");
        const size_t before = ads().requests().size();
        if (consent) {
            press(&adManagerTesting::setConsent);
            EXPECT_EQ(label->text, "User Consent is set");
            // Shows that the press added a request, so the last entry read below belongs to it.
            ASSERT_GT(ads().requests().size(), before);
            EXPECT_EQ(ads().requests().back().kind, "consent");
            EXPECT_EQ(ads().requests().back().detail, "true");
        } else {
            ads().SetUserConsent(false);
        }
        for (const ShowButton& b : kShowButtons) {
            SCOPED_TRACE(b.name);
            // Counts are compared with their value before the press, because both passes share one
            // service and its requests add up.
            const int had = ads().count(b.kind);
            press(b.press);
            EXPECT_EQ(label->text, b.message);
            EXPECT_EQ(ads().count(b.kind), had + 1);
        }
        // Searched from the end to get this pass's banner, since the interstitial and rewarded
        // requests were recorded after it.
        const auto& banner = *std::find_if(ads().requests().rbegin(), ads().requests().rend(),
                                           [](const auto& r) { return r.kind == "banner_show"; });
        EXPECT_EQ(banner.detail, "Bottom SmartBanner");
        // 60 frames are 1.2 seconds, past the video's one second, so the next pass starts with no
        // video running.
        engine.frames(60, 0.02);  // let the rewarded video close
    }
}

TEST_F(AdPanelTest, TheRewardedVideosCloseIsReportedAndOnlyAnIncompleteOneChangesTheLabel) {
    struct Case {
        const char* completes;
        const char* line;
        const char* label;
    };
    const Case cases[] = {
        {"false", "Closed rewarded from: Simulated -> Completed False",
         "not available this moment"},
        {"true", "Closed rewarded from: Simulated -> Completed True", "Showing rewarded ad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.completes);
        engine.settings().Set("ads.rewarded_completes", c.completes);
        // Messages pile up across the cases, so each case checks for exactly one more than it
        // began with.
        const size_t shown = ads().displayed_messages().size();
        press(&adManagerTesting::setConsent);
        press(&adManagerTesting::showRewardedAd);
        EXPECT_EQ(label->text, "Showing rewarded ad") << "set on request, before the close";
        // 0.8 seconds in, the video is still playing and nothing may have been reported.
        engine.frames(40, 0.02);
        EXPECT_EQ(ads().displayed_messages().size(), shown);
        // 1.2 seconds in total, so the close falls within these 20 frames.
        engine.frames(20, 0.02);
        ASSERT_EQ(ads().displayed_messages().size(), shown + 1);
        EXPECT_EQ(ads().displayed_messages().back(), c.line);
        // A completed video leaves the text set by the request; an incomplete one replaces it.
        EXPECT_EQ(label->text, c.label);
    }
}

TEST_F(AdPanelTest, TheDebugModeShowsTheRewardedLineAndOnlyThen) {
    const std::string line = "Closed rewarded from: Simulated -> Completed True";
    for (const char* debug : {"false", "true"}) {
        SCOPED_TRACE(debug);
        engine.settings().Set("ads.debug", debug);
        // Emptied on each pass, so the count below covers this pass alone.
        engine.log().clear();
        press(&adManagerTesting::setConsent);
        press(&adManagerTesting::showRewardedAd);
        engine.frames(200, 0.02);
        EXPECT_EQ(engine.log().count(line), std::string(debug) == "true" ? 1 : 0);
    }
}

TEST_F(AdPanelTest, TheRewardedCallbackIsDroppedWhenThePanelIsGone) {
    press(&adManagerTesting::setConsent);
    press(&adManagerTesting::showRewardedAd);
    // Unloaded while the video is still running; the two seconds that follow go past the moment it
    // would have closed.
    engine.unload_scene();
    engine.frames(100, 0.02);
    EXPECT_TRUE(ads().displayed_messages().empty());
}

}  // namespace
