#pragma once
// The ad-mediation service and the splash-ad provider, simulated: there is no ad network here.
// Every request returns at once and is recorded so tests and scenarios can count it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ConsentRecord;
class Log;
class Settings;

enum class BannerPosition { Top, Bottom };
enum class BannerType { Banner, SmartBanner, Adaptive };

struct AdRequest {
    std::string kind;    // banner_hide, banner_show, interstitial, rewarded, splash, consent
    std::string detail;  // e.g. "Bottom Banner" or "true"
};

class AdService {
  public:
    // Called with (completed, advertiser name).
    using RewardedCallback = std::function<void(bool, std::string)>;
    using CloseCallback = std::function<void()>;

    // `log`, when given, is where the debug mode's messages are shown (see DisplayMessage).
    AdService(ConsentRecord& consent, const Settings& settings, Log* log = nullptr);

    void HideBanner();
    void ShowBanner(BannerPosition position, BannerType type);
    // Callbacks and owners: a callback is dropped, never called, when its `owner` has expired by
    // the time it is due; an empty weak_ptr that was never bound to anything means "no owner"
    // (always called). Callbacks run inside Pump and may call back into the service.

    // `on_close`, if given, runs when the simulated interstitial closes: on the next Pump.
    void ShowInterstitial(CloseCallback on_close = {}, std::weak_ptr<void> owner = {});
    // The callback runs on the main thread after "ads.rewarded_seconds" of Pump time, with
    // completed = "ads.rewarded_completes" and the advertiser "Simulated".
    void ShowRewardedVideo(RewardedCallback on_done, std::weak_ptr<void> owner = {});
    // Records the decision in the ConsentRecord (persisted at once).
    void SetUserConsent(bool consent);
    // A decision, consent or not, is on record.
    bool UserConsentWasSet() const;
    // The on-screen message writer of the service's debug mode: every message is recorded
    // (displayed_messages); while "ads.debug" is on it is also shown, headless as a line of the
    // debug log, exactly as given.
    void DisplayMessage(const std::string& text);
    const std::vector<std::string>& displayed_messages() const { return messages_; }

    // The splash-ad provider: shows its splash ad with the default configuration.
    void ShowSplashAd();

    // Delivers due callbacks; the engine calls it once a frame with the unscaled frame time.
    void Pump(double dt);

    // Every request so far, in order.
    const std::vector<AdRequest>& requests() const { return requests_; }
    // How many requests of `kind` were made.
    int count(const std::string& kind) const;

  private:
    struct Pending {
        double due;
        std::function<void()> fire;
        std::weak_ptr<void> owner;
        bool owned;  // `owner` was bound to something when the request was made
    };
    void Schedule(double due, std::function<void()> fire, std::weak_ptr<void> owner);
    ConsentRecord& consent_;
    const Settings& settings_;
    Log* log_;
    std::vector<AdRequest> requests_;
    std::vector<std::string> messages_;
    std::vector<Pending> pending_;
    double now_ = 0;
};

}  // namespace platform
