/*
 * Backs a test screen for ads: handlers bound by name at the bottom forward requests to the
 * engine's ad service and write a line to a label. The banner, interstitial and rewarded handlers
 * first look for a recorded consent decision and stop with a message if there is none, so
 * setConsent has to have run at some point before them. Only the rewarded request passes a
 * callback, which ends in CompleteMethod.
 */
#include "ads/ad_manager_testing.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/ads.h"

namespace game {

namespace {
const char* const kNoConsent = "Consent is not set";
}

void adManagerTesting::Say(const std::string& text) {
    // OutPut may be unset; the request has still been made, only its text is dropped.
    if (OutPut) OutPut->text = text;
}

void adManagerTesting::Start() {
    engine().ads().ShowSplashAd();
}

void adManagerTesting::setConsent() {
    engine().ads().SetUserConsent(true);
    Say("User Consent is set");
}

// Each show button asks whether a decision, either way, is on record; the label says what was
// requested, not what the ad service delivered.
void adManagerTesting::showBannerAd() {
    platform::AdService& ads = engine().ads();
    if (!ads.UserConsentWasSet()) return Say(kNoConsent);
    ads.ShowBanner(platform::BannerPosition::Bottom, platform::BannerType::SmartBanner);
    Say("Showing Banner ad");
}

void adManagerTesting::showInterstitialAd() {
    platform::AdService& ads = engine().ads();
    if (!ads.UserConsentWasSet()) return Say(kNoConsent);
    ads.ShowInterstitial();
    Say("Showing interstitial");
}

void adManagerTesting::showRewardedAd() {
    platform::AdService& ads = engine().ads();
    if (!ads.UserConsentWasSet()) return Say(kNoConsent);
    // The callback captures this, so it is only valid while this component exists.
    ads.ShowRewardedVideo(
        [this](bool completed, std::string advertiser) {
            CompleteMethod(completed, std::move(advertiser));
        },
        lifetime());
    Say("Showing rewarded ad");
}

void adManagerTesting::CompleteMethod(bool completed, std::string advertiser) {
    engine().ads().DisplayMessage("Closed rewarded from: " + advertiser + " -> Completed " +
                                  (completed ? "True" : "False"));
    // Only the false case writes to the label; a completed video leaves the text that is there.
    if (!completed) Say("not available this moment");
}

PATROL_COMPONENT(adManagerTesting, t) {
    t.handler("setConsent", &adManagerTesting::setConsent);
    t.handler("showBannerAd", &adManagerTesting::showBannerAd);
    t.handler("showInterstitialAd", &adManagerTesting::showInterstitialAd);
    t.handler("showRewardedAd", &adManagerTesting::showRewardedAd);
}

}  // namespace game
