// The simulated ad service: requests are recorded at once, the rewarded video completes on the
// main thread after its configured time, and a callback whose owner has gone is dropped.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/services/ads.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"

namespace {

// Keeps the decision in memory. The optional separates "never asked" (empty) from a refusal
// (false).
struct Consent : platform::ConsentRecord {
    std::optional<bool> value;
    std::optional<bool> Get() const override { return value; }
    void Set(bool c) override { value = c; }
    void Clear() override { value.reset(); }
};

struct AdsTest : ::testing::Test {
    // Members are destroyed in reverse order, so the service goes first, while the record and
    // settings it was built with still exist.
    Consent consent;
    platform::Settings settings;
    std::unique_ptr<platform::AdService> ads;
    void SetUp() override { make(); }
    // Replaces the service but keeps the record and settings. Tests call it again to apply changed
    // settings or to stand for a restart.
    void make() { ads = std::make_unique<platform::AdService>(consent, settings); }
    void pump(double seconds) {
        // Adding 0.02 repeatedly drifts by tiny amounts. The 1e-9 margin keeps that drift from
        // causing an extra step, so pump(0.2) makes ten steps.
        for (double t = 0; t < seconds - 1e-9; t += 0.02)
            ads->Pump(0.02);
    }
};

TEST_F(AdsTest, EveryRequestIsRecordedInOrder) {
    ads->HideBanner();
    ads->ShowBanner(platform::BannerPosition::Bottom, platform::BannerType::Banner);
    ads->ShowInterstitial();
    ads->ShowRewardedVideo([](bool, std::string) {});
    ads->ShowSplashAd();
    ads->SetUserConsent(true);
    std::vector<std::string> kinds;
    for (auto& r : ads->requests())
        kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"banner_hide", "banner_show", "interstitial",
                                               "rewarded", "splash", "consent"}));
    EXPECT_EQ(ads->count("interstitial"), 1);
}

TEST_F(AdsTest, RewardedVideoCompletesAfterItsConfiguredTimeAsConfigured) {
    struct Case {
        const char* seconds;
        const char* completes;
        bool want;
    } cases[] = {{"3", "true", true}, {"1", "false", false}};
    for (const Case& c : cases) {
        settings.Set("ads.rewarded_seconds", c.seconds);
        settings.Set("ads.rewarded_completes", c.completes);
        make();
        int calls = 0;
        // Starts as the opposite of the wanted result, so a callback that passes the wrong flag
        // cannot go unnoticed.
        bool completed = !c.want;
        std::string advertiser;
        ads->ShowRewardedVideo([&](bool done, std::string who) {
            ++calls;
            completed = done;
            advertiser = who;
        });
        EXPECT_EQ(calls, 0) << "the request returns at once";
        // Brackets the configured moment: for 3 seconds, 2.9 pass without a call, then 0.2 more
        // cross the mark.
        pump(std::stod(c.seconds) - 0.1);
        EXPECT_EQ(calls, 0) << c.seconds;
        pump(0.2);
        EXPECT_EQ(calls, 1) << c.seconds;
        EXPECT_EQ(completed, c.want);
        EXPECT_FALSE(advertiser.empty());
        pump(5);
        EXPECT_EQ(calls, 1) << "delivered once";
    }
}

TEST_F(AdsTest, ACallbackWhoseOwnerHasGoneIsDroppedAndAnUnownedOneIsNot) {
    // The test holds the sole strong reference it knows of. The service must watch the owner
    // weakly, or the reset below would not end its life.
    auto owner = std::make_shared<int>(0);
    int owned_calls = 0, unowned_calls = 0, closes = 0;
    ads->ShowRewardedVideo([&](bool, std::string) { ++owned_calls; }, owner);
    ads->ShowRewardedVideo([&](bool, std::string) { ++unowned_calls; });
    ads->ShowInterstitial([&] { ++closes; }, owner);
    owner.reset();
    pump(10);
    EXPECT_EQ(owned_calls, 0);
    EXPECT_EQ(closes, 0);
    // A request made without an owner has nothing to outlive, so it must still complete in the
    // same pump.
    EXPECT_EQ(unowned_calls, 1);
}

TEST_F(AdsTest, ConsentGoesOnTheRecordAndIsReadBack) {
    EXPECT_FALSE(ads->UserConsentWasSet());
    ads->SetUserConsent(false);
    EXPECT_TRUE(ads->UserConsentWasSet()) << "a refusal is a decision too";
    // Checks the stored value as well, since a record that merely counted as set could hold the
    // wrong answer.
    EXPECT_EQ(consent.value, std::optional<bool>(false));
    make();
    EXPECT_TRUE(ads->UserConsentWasSet()) << "the record outlives the service";
}

}  // namespace
