#include "platform/services/ads.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"

namespace platform {
namespace {

// A due time counts as reached within this margin, so 150 pumps of 0.02 s reach 3 s.
constexpr double kTimeEpsilon = 1e-6;
constexpr const char kAdvertiser[] = "Simulated";

const char* PositionName(BannerPosition p) {
    return p == BannerPosition::Top ? "Top" : "Bottom";
}

const char* TypeName(BannerType t) {
    switch (t) {
        case BannerType::Banner:
            return "Banner";
        case BannerType::SmartBanner:
            return "SmartBanner";
        case BannerType::Adaptive:
            return "Adaptive";
    }
    return "Banner";
}

// True when `p` was ever bound to an object (expired or not); false for a default weak_ptr.
bool IsBound(const std::weak_ptr<void>& p) {
    std::weak_ptr<void> empty;
    return p.owner_before(empty) || empty.owner_before(p);
}

}  // namespace

AdService::AdService(ConsentRecord& consent, const Settings& settings, Log* log)
    : consent_(consent), settings_(settings), log_(log) {}

void AdService::HideBanner() {
    requests_.push_back({"banner_hide", ""});
}

void AdService::ShowBanner(BannerPosition position, BannerType type) {
    requests_.push_back(
        {"banner_show", std::string(PositionName(position)) + " " + TypeName(type)});
}

void AdService::ShowInterstitial(CloseCallback on_close, std::weak_ptr<void> owner) {
    requests_.push_back({"interstitial", ""});
    if (on_close) Schedule(now_, std::move(on_close), std::move(owner));
}

void AdService::ShowRewardedVideo(RewardedCallback on_done, std::weak_ptr<void> owner) {
    requests_.push_back({"rewarded", ""});
    if (!on_done) return;
    bool completed = settings_.GetBool("ads.rewarded_completes", true);
    double seconds = std::max(0.0, settings_.GetDouble("ads.rewarded_seconds", 3.0));
    Schedule(
        now_ + seconds,
        [on_done = std::move(on_done), completed] { on_done(completed, kAdvertiser); },
        std::move(owner));
}

void AdService::SetUserConsent(bool consent) {
    consent_.Set(consent);
    requests_.push_back({"consent", consent ? "true" : "false"});
}

bool AdService::UserConsentWasSet() const {
    return consent_.Get().has_value();
}

void AdService::DisplayMessage(const std::string& text) {
    messages_.push_back(text);
    if (log_ && settings_.GetBool("ads.debug", false)) log_->write(text);
}

void AdService::ShowSplashAd() {
    requests_.push_back({"splash", ""});
}

void AdService::Schedule(double due, std::function<void()> fire, std::weak_ptr<void> owner) {
    bool owned = IsBound(owner);
    pending_.push_back({due, std::move(fire), std::move(owner), owned});
}

void AdService::Pump(double dt) {
    if (dt > 0) now_ += dt;
    // Move the due callbacks out before calling any: a callback may request another ad, which
    // lands in pending_ and waits for a later Pump.
    std::vector<Pending> due;
    auto split = std::stable_partition(pending_.begin(), pending_.end(), [&](const Pending& p) {
        return p.due > now_ + kTimeEpsilon;
    });
    std::move(split, pending_.end(), std::back_inserter(due));
    pending_.erase(split, pending_.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.due < b.due; });
    for (Pending& p : due) {
        // Checked at the call, so an earlier callback that ends a later one's owner drops it.
        if (p.owned && p.owner.expired()) continue;
        p.fire();
    }
}

int AdService::count(const std::string& kind) const {
    return static_cast<int>(std::count_if(requests_.begin(), requests_.end(),
                                          [&](const AdRequest& r) { return r.kind == kind; }));
}

}  // namespace platform
