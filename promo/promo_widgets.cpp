/*
 * Carries a promotion from the fetched entry to the screen and on to the next fetch. The feed
 * reader starts each widget's setThumb by its registered name, which downloads the picture for the
 * entry just stored. Banner and icon show themselves as soon as that picture is complete, through
 * one shared coroutine. The interstitial keeps loading and showing apart: setThumb leaves the
 * download in www, ParseCompleted sets network, and showOrvikAds needs both. A tap opens the
 * stored link first and then starts another fetch, since that fetch can replace the link.
 */
#include "promo/promo_widgets.h"

#include <limits>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"

namespace game {

using platform::Download;

// One counter per class, not per object: two banners in a scene advance the same number, and a
// newly created one carries on from it.
double CrossPromo::pickGame = 0;
double PromoBanner::pickGame = 0;
double PromoIcon::pickGame = 0;

namespace {

// The downloaded picture as a texture; it keeps the download alive.
std::shared_ptr<const platform::Picture> texture_of(const std::shared_ptr<Download>& d) {
    // The aliasing constructor shares d's reference count but points at its picture member, so
    // replacing www later cannot free a picture still on display. d must not be null.
    return std::shared_ptr<const platform::Picture>(d, &d->picture);
}

// Banner and icon alike: the picture and the text appear together, only for a complete
// download; anything less leaves the widget hidden until its next fetch.
template <class Widget>
platform::Routine show_thumb(Widget& w, platform::Ref<platform::Text> label,
                             platform::Ref<platform::RawImage> image, std::string text,
                             std::string url, std::function<void(float)> set_opacity) {
    // text and url are by-value parameters, so the coroutine keeps its own copies. A later entry
    // may overwrite promoText during the wait, and this picture still appears with the text it was
    // requested with.
    const std::shared_ptr<Download> thumb = w.engine().http().GetPicture(url);
    co_await platform::wait_until(thumb);
    if (thumb->progress != 1.0f) co_return;
    // Either part may be unset in the scene; the other is still filled in and the widget still
    // becomes opaque.
    if (image) image->texture = texture_of(thumb);
    if (label) label->text = text;
    set_opacity(1);
}

}  // namespace

// --- CrossPromo ----------------------------------------------------------------------------

const PromoMessages& CrossPromo::Messages() const {
    // The final false leaves out the "starting thumb setting" log line, which the banner and the
    // icon do write.
    static const PromoMessages m{"CrossPromo",
                                 "Orvik Interstitial ERROR: ", "name matched intersitial", false};
    return m;
}

void CrossPromo::PrepareFetch() {
    platform::Transform* parent = transform().parent();
    // Looked up again on every fetch and only on the direct parent. A widget without a parent, or
    // whose parent has no canvas, gets null, and the ordering and hiding below are skipped.
    thisCanv = parent ? parent->gameObject().GetComponent<platform::Canvas>() : nullptr;
    if (!txtTitle) {
        if (platform::GameObject* o = engine().Find("_t8t_title"))
            txtTitle = o->GetComponent<platform::Text>();
    }
    if (!imgPromo512) {
        if (platform::GameObject* o = engine().Find("_promo512"))
            imgPromo512 = o->GetComponent<platform::RawImage>();
    }
    platform::Canvas* own = thisCanv.get();
    if (!own) return;
    // Meeting itself in the list, the canvas climbs by at least one on every fetch, up to the
    // top of the int range, where it stays (level with a canvas there, never wrapped below).
    for (platform::Canvas* c : platform::Canvas::all()) {
        // With own at 2 and others at 0 and 5, meeting itself before the 5 gives 3 and then 6;
        // meeting itself after it gives 6 and then 7. Both end above the 5.
        if (c->sortingOrder >= own->sortingOrder) {
            own->sortingOrder = c->sortingOrder == std::numeric_limits<int>::max()
                                    ? c->sortingOrder
                                    : c->sortingOrder + 1;
        }
    }
    own->set_enabled(false);
}

platform::Routine CrossPromo::setThumb() {
    // Replacing www at once makes showOrvikAds and Update judge the new picture, not the previous
    // one.
    www = engine().http().GetPicture(thumbURL);
    if (txtTitle) txtTitle->text = promoText;
    // A second setThumb may replace www during the wait; this copy keeps the awaited download
    // alive.
    const std::shared_ptr<Download> mine = www;
    co_await platform::wait_until(mine);
}

void CrossPromo::requestOrvikAds() {
    StartCoroutine(FetchFeed());
}

void CrossPromo::showOrvikAds() {
    // Returns without a log line until the first parse completes. Nothing sets network back to
    // false, so after that the download alone decides.
    if (!network) return;
    // Also when the completed parse picked nothing: there is no thumbnail to wait for.
    if (!www || !www->done) {
        engine().log().write("no ads available");
        return;
    }
    if (thisCanv) thisCanv->set_enabled(true);
    if (imgPromo512) imgPromo512->texture = texture_of(www);
    SetOpacity(1);
}

void CrossPromo::Update() {
    if (!btnShow) return;
    // Stricter than showOrvikAds: a download that is done but has an empty picture keeps the
    // button down.
    const bool ready = network && www && www->done && !www->picture.empty();
    if (btnShow->activeSelf() != ready) btnShow->SetActive(ready);
}

void CrossPromo::goPromoGame() {
    // Must come before closing, which starts the fetch that can overwrite link.
    OpenLink();
    closePromoGame();
}

void CrossPromo::closePromoGame() {
    SetOpacity(0);
    if (thisCanv) thisCanv->set_enabled(false);
    StartCoroutine(FetchFeed());
}

void CrossPromo::Lint(std::vector<std::string>& problems) const {
    // Tests the direct parent just as PrepareFetch does, so a canvas higher up does not satisfy
    // it.
    const platform::Transform* parent = transform().parent();
    if (!parent || !parent->gameObject().GetComponent<platform::Canvas>())
        problems.push_back("CrossPromo needs a Canvas on its parent object to show itself");
}

// --- PromoBanner ---------------------------------------------------------------------------

const PromoMessages& PromoBanner::Messages() const {
    static const PromoMessages m{"PromoBanner", "Orvik icon ERROR: ", "orvik icon name matched",
                                 true};
    return m;
}

platform::Routine PromoBanner::setThumb() {
    // Not a coroutine itself: the text and URL are copied when setThumb is called. SetOpacity is
    // protected, so the free function receives it wrapped in a lambda.
    return show_thumb(*this, bannerText, promoImage, promoText, thumbURL,
                      [this](float a) { SetOpacity(a); });
}

void PromoBanner::goPromoGame() {
    OpenLink();
    StartCoroutine(FetchFeed());
}

void PromoBanner::Lint(std::vector<std::string>& problems) const {
    if (!bannerText) problems.push_back("bannerText is not set");
    if (!promoImage) problems.push_back("promoImage is not set");
}

// --- PromoIcon -----------------------------------------------------------------------------

const PromoMessages& PromoIcon::Messages() const {
    static const PromoMessages m{"PromoIcon", "ICON ERROR: ", "ICON name matched", true};
    return m;
}

platform::Routine PromoIcon::setThumb() {
    return show_thumb(*this, gameName, promoImage, promoText, thumbURL,
                      [this](float a) { SetOpacity(a); });
}

void PromoIcon::goPromoGame() {
    OpenLink();
    StartCoroutine(FetchFeed());
}

void PromoIcon::Lint(std::vector<std::string>& problems) const {
    if (!gameName) problems.push_back("gameName is not set");
    if (!promoImage) problems.push_back("promoImage is not set");
}

// --- Registration ------------------------------------------------------------------------

PATROL_COMPONENT(CrossPromo, t) {
    // PromoFeed starts the routine by this string, so it has to stay "setThumb" in all three
    // widgets.
    t.routine("setThumb", &CrossPromo::setThumb);
    t.handler("requestOrvikAds", &CrossPromo::requestOrvikAds);
    t.handler("showOrvikAds", &CrossPromo::showOrvikAds);
    t.handler("goPromoGame", &CrossPromo::goPromoGame);
    t.handler("closePromoGame", &CrossPromo::closePromoGame);
}

PATROL_COMPONENT(PromoBanner, t) {
    t.routine("setThumb", &PromoBanner::setThumb);
    t.handler("goPromoGame", &PromoBanner::goPromoGame);
}

PATROL_COMPONENT(PromoIcon, t) {
    t.routine("setThumb", &PromoIcon::setThumb);
    t.handler("goPromoGame", &PromoIcon::goPromoGame);
}

PATROL_COMPONENT(TestPromo, t) {
    t.handler("Show", &TestPromo::Show);
}

}  // namespace game
