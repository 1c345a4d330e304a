#pragma once
// The promotion feed: the maker's catalogue of games, fetched as XML, counted, and one game
// picked by a counter that each widget class keeps for the whole run of the app.
//
// The three widgets (CrossPromo, PromoBanner, PromoIcon) share this reader. Each class keeps its
// own counter and its own log messages; what happens after the pick (the thumbnail routine
// "setThumb") and around the fetch belongs to the widget.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/services/xml.h"

namespace game {

// --- A feed read from text ------------------------------------------------------------------

// One `game` entry as the feed states it; a child the entry lacks is nullopt.
struct PromoEntry {
    int16_t id = 0;
    std::optional<std::string> promoText, thumbURL, Link;
};
struct PromoCatalogue {
    std::optional<int16_t> count;   // the last `count` element's id; nullopt without one
    std::vector<PromoEntry> games;  // in document order
};
// Reads a feed document as the widgets do (document element `games`, case-sensitive names, the
// first child of a name, ids read as 16-bit integers). Nullopt, with one line in `error` when
// given, for text that is not well-formed XML or a `count` or `game` without a readable id.
std::optional<PromoCatalogue> ReadPromoFeed(std::string_view text, std::string* error = nullptr);

// What a widget class writes to the debug log.
struct PromoMessages {
    const char* widget;        // the class, named in the line that ends a restart chain
    const char* error_prefix;  // followed by the download's error text
    const char* self_match;    // the picked game is this app
    bool logs_thumb_start;     // "starting thumb setting : " before the thumbnail routine
};

class PromoFeed : public platform::Component {
  public:
    // Feed URLs by platform. Defaults come from the settings "promo.feed_url.android", ".ios"
    // and ".web"; a scene may store its own.
    std::string crossPromoXMLUrlAndroid;
    std::string crossPromoXMLUrlIOS;
    std::string crossPromoXMLUrlWeb;

    template <class V>
    void fields(V& v) {
        v("crossPromoXMLUrlAndroid", crossPromoXMLUrlAndroid);
        v("crossPromoXMLUrlIOS", crossPromoXMLUrlIOS);
        v("crossPromoXMLUrlWeb", crossPromoXMLUrlWeb);
    }

    void Start() override;

    // Sets countAds from the nodes at "games/count", the last one winning. False when a node
    // has no readable id: the fetch is abandoned there.
    bool ProcessGamesCount(const std::vector<platform::XmlNode>& nodes);
    // Advances the class's counter, then for every node at "games/game" whose id is the counter:
    // stores its text, thumbnail URL and link and starts "setThumb", or refetches when the link
    // is this app's own. False when the scan met an entry it cannot read. At most
    // kMaxThumbsPerParse entries start a thumbnail; the rest are passed over unread (nothing
    // stored, started or written) and one log line counts them.
    static constexpr int kMaxThumbsPerParse = 4;
    bool ProcessGames(const std::vector<platform::XmlNode>& nodes);

    // The fetch routine: runs on start and whenever the widget moves on to the next game.
    // `self_matches` counts the refetches before it that were caused by the app's own entry.
    platform::Routine FetchFeed(int self_matches = 0);
    // What the fetch routine does with the feed's text once it has arrived: reads it as XML,
    // then ProcessGamesCount and ProcessGames (which may start "setThumb" or another fetch),
    // then ParseCompleted when the whole feed was read. Text that is not XML does nothing.
    void ReadFeed(const std::string& text, int self_matches = 0);

  protected:
    PromoFeed();

    // The class's pick counter.
    virtual double& PickCounter() = 0;
    virtual const PromoMessages& Messages() const = 0;
    // Before the common steps of every fetch (the interstitial prepares its canvas).
    virtual void PrepareFetch() {}
    // After a parse that read the whole feed.
    virtual void ParseCompleted() {}

    // Opacity of the widget's own object (a CanvasGroup, added when the scene gave none).
    void SetOpacity(float alpha);
    // Opens `link` through the app services, which refuse anything but http, https and store
    // links with one log line: the feed is outside input.
    void OpenLink();

    int countAds = 3;
    std::string promoText;
    std::string thumbURL;
    std::string link;

  private:
    const std::string& FeedUrl() const;
    // The one line for the entries past the thumbnail cap (none when there were none).
    void report_skipped(int skipped);
    // Self-match refetches preceding the parse in progress (set around ProcessGames).
    int chain_ = 0;
};

}  // namespace game
