#pragma once
// The developer's ad test screen: one button per ad request and a label saying what was asked.

#include <string>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace game {

class adManagerTesting : public platform::Component {
  public:
    platform::Ref<platform::Text> OutPut;

    template <class V>
    void fields(V& v) {
        v("OutPut", OutPut);
    }

    // The splash ad is asked for whether or not consent is on record.
    void Start() override;

    void setConsent();
    void showBannerAd();
    void showInterstitialAd();
    void showRewardedAd();
    // The rewarded video closed; the only request that reports back.
    void CompleteMethod(bool completed, std::string advertiser);

  private:
    void Say(const std::string& text);
};

}  // namespace game
