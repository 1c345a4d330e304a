#pragma once
// MainMenuUI: the main menu. Each arrival requests the splash ad once consent is on record,
// restores normal time and sound, and counts itself in the progress record (RateUs). The
// store's notice has a SaveNotice of its own beside it.

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/services/audio.h"
#include "platform/ui/ui.h"

namespace game {

class MainMenuUI : public platform::Component {
  public:
    std::string BtnClickClip;                              // click sound of every menu button
    platform::Ref<platform::AudioSource> srcBtnClick;      // added to this object on start
    platform::Ref<platform::GameObject> TemporaryLoading;  // overlay shown while leaving for play

    template <class V>
    void fields(V& v) {
        v("BtnClickClip", BtnClickClip);
        v("TemporaryLoading", TemporaryLoading);
    }

    void Start() override;
    // A click clip nobody registered is a problem.
    void Lint(std::vector<std::string>& problems) const override;
    void PlaySound();
    void btn_Play();
    void btn_rate_Now();
    void btn_More_Fun();
    void btn_RemoveAds();
};

}  // namespace game
