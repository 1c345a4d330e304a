#include "frontend/main_menu_ui.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/clips.h"
#include "platform/services/settings.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(MainMenuUI, t) {
    t.handler("PlaySound", &MainMenuUI::PlaySound);
    t.handler("btn_Play", &MainMenuUI::btn_Play);
    t.handler("btn_rate_Now", &MainMenuUI::btn_rate_Now);
    t.handler("btn_More_Fun", &MainMenuUI::btn_More_Fun);
    t.handler("btn_RemoveAds", &MainMenuUI::btn_RemoveAds);
}

void MainMenuUI::Lint(std::vector<std::string>& problems) const {
    if (!BtnClickClip.empty() && !platform::IsKnownClip(BtnClickClip))
        problems.push_back("BtnClickClip names '" + BtnClickClip + "', not a known clip");
}

void MainMenuUI::Start() {
    platform::Engine& e = engine();
    // The ad service's own record decides, not "PolicyAgreed": the two are kept apart, and a
    // reset of the progress store leaves the ad service's record in place.
    if (e.ads().UserConsentWasSet()) e.ads().ShowSplashAd();
    srcBtnClick = gameObject().AddComponent<platform::AudioSource>();
    if (TemporaryLoading) TemporaryLoading->SetActive(false);
    e.audio().set_paused(false);
    e.set_timeScale(1);

    Preferences& prefs = Preferences::Instance();
    // The counter is any stored integer; past the largest it wraps round rather than overflow.
    prefs.SetRateUs(static_cast<int>(static_cast<unsigned>(prefs.RateUs()) + 1u));
    const int rate = prefs.RateUs();
    platform::log(std::to_string(rate));
    if (rate % 8 == 0) platform::log("in rateus");
}

void MainMenuUI::PlaySound() {
    if (platform::AudioSource* src = srcBtnClick.get()) {
        src->clip = BtnClickClip;
        src->Play();
    }
}

void MainMenuUI::btn_Play() {
    PlaySound();
    if (TemporaryLoading) TemporaryLoading->SetActive(true);
    engine().LoadScene("LevelSelection");
}

void MainMenuUI::btn_rate_Now() {
    PlaySound();
    engine().app().OpenURL(engine().settings().Get("urls.store_page"));
}

void MainMenuUI::btn_More_Fun() {
    PlaySound();
    engine().app().OpenURL(engine().settings().Get("urls.more_games"));
}

void MainMenuUI::btn_RemoveAds() {
    PlaySound();
}

}  // namespace game
