#pragma once
// The cross-promotion widgets: an interstitial shown on request, a banner and an icon that show
// themselves once their thumbnail has loaded, and an empty placeholder.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/services/http.h"
#include "platform/ui/ui.h"
#include "promo/promo_feed.h"

namespace game {

// The interstitial. Prepares itself in the background (canvas off, opacity 0) and shows the
// picked game above every other canvas when showOrvikAds is called.
class CrossPromo : public PromoFeed {
  public:
    static double pickGame;

    platform::Ref<platform::Text> txtTitle;         // else the label of "_t8t_title"
    platform::Ref<platform::RawImage> imgPromo512;  // else the raw image of "_promo512"
    // The button that shows it, if the scene has one: up only while there is a game to show
    // (a parse done and its thumbnail loaded), so that it is never a button that does nothing.
    platform::Ref<platform::GameObject> btnShow;

    template <class V>
    void fields(V& v) {
        PromoFeed::fields(v);
        v("txtTitle", txtTitle);
        v("imgPromo512", imgPromo512);
        v("btnShow", btnShow);
    }

    void Update() override;

    platform::Routine setThumb();
    // Moves on to the next game in the background.
    void requestOrvikAds();
    // Shows the interstitial once a parse has completed and the thumbnail is done.
    void showOrvikAds();
    // A tap on the promotion: opens its link, then closes.
    void goPromoGame();
    // Hides the interstitial and fetches the next game.
    void closePromoGame();

    void Lint(std::vector<std::string>& problems) const override;

  protected:
    double& PickCounter() override { return pickGame; }
    const PromoMessages& Messages() const override;
    void PrepareFetch() override;
    void ParseCompleted() override { network = true; }

  private:
    platform::Ref<platform::Canvas> thisCanv;
    std::shared_ptr<platform::Download> www;
    bool network = false;
};

// Banner and icon: hidden from the start of each fetch until the picked game's thumbnail has
// loaded, then shown with its text; a tap opens the link and moves on to the next game.
class PromoBanner : public PromoFeed {
  public:
    static double pickGame;

    platform::Ref<platform::Text> bannerText;
    platform::Ref<platform::RawImage> promoImage;

    template <class V>
    void fields(V& v) {
        PromoFeed::fields(v);
        v("bannerText", bannerText);
        v("promoImage", promoImage);
    }

    platform::Routine setThumb();
    void goPromoGame();

    void Lint(std::vector<std::string>& problems) const override;

  protected:
    double& PickCounter() override { return pickGame; }
    const PromoMessages& Messages() const override;
};

class PromoIcon : public PromoFeed {
  public:
    static double pickGame;

    platform::Ref<platform::Text> gameName;
    platform::Ref<platform::RawImage> promoImage;

    template <class V>
    void fields(V& v) {
        PromoFeed::fields(v);
        v("gameName", gameName);
        v("promoImage", promoImage);
    }

    platform::Routine setThumb();
    void goPromoGame();

    void Lint(std::vector<std::string>& problems) const override;

  protected:
    double& PickCounter() override { return pickGame; }
    const PromoMessages& Messages() const override;
};

// A placeholder the scenes may carry; it does nothing.
class TestPromo : public platform::Component {
  public:
    void Start() override {}
    void Show() {}
};

}  // namespace game
