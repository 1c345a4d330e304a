/*
 * Reads an XML feed of promoted games in two ways: as a whole catalogue for a caller, or as a
 * component that downloads it and shows one game per fetch. The component's path runs from Start
 * through FetchFeed and ReadFeed to ProcessGames, which moves a counter on and starts a thumbnail
 * for each entry with that id, up to a cap. The count must be read before the games, because the
 * counter wraps at it. An entry that links to this very app leads to another fetch, for at most
 * one cycle of the counter.
 */
#include "promo/promo_feed.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/services/app.h"
#include "platform/services/http.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"

namespace game {

using platform::XmlNode;

// All or nothing: one unreadable id discards the whole catalogue. The reason goes to error, which
// may be null and is left alone on success.
std::optional<PromoCatalogue> ReadPromoFeed(std::string_view text, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<PromoCatalogue> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    std::string why;
    const auto doc = platform::XmlDocument::Parse(text, &why);
    if (!doc) return fail(why);
    PromoCatalogue out;
    for (const XmlNode& node : doc->Select("games/count")) {
        const auto id = platform::ParseInt16(node.Attribute("id").value_or(""));
        if (!id) return fail("a count without a readable id");
        // With several count nodes the last one wins.
        out.count = *id;
    }
    for (const XmlNode& node : doc->Select("games/game")) {
        const auto id = platform::ParseInt16(node.Attribute("id").value_or(""));
        if (!id) return fail("a game without a readable id");
        PromoEntry entry;
        entry.id = *id;
        const auto child = [&](const char* name) -> std::optional<std::string> {
            const XmlNode c = node.Child(name);
            // A missing child stays nullopt and does not fail the read, unlike in ProcessGames,
            // where it ends the reading.
            return c ? std::optional<std::string>(c.text()) : std::nullopt;
        };
        entry.promoText = child("promoText");
        entry.thumbURL = child("thumbURL");
        entry.Link = child("Link");
        out.games.push_back(std::move(entry));
    }
    return out;
}

PromoFeed::PromoFeed() {
    // The shipped scenes leave the URLs to the deployment's settings.
    if (!platform::Engine::has_current()) return;
    const platform::Settings& s = platform::engine().settings();
    crossPromoXMLUrlAndroid = s.Get("promo.feed_url.android");
    crossPromoXMLUrlIOS = s.Get("promo.feed_url.ios");
    crossPromoXMLUrlWeb = s.Get("promo.feed_url.web");
}

void PromoFeed::Start() {
    StartCoroutine(FetchFeed());
}

const std::string& PromoFeed::FeedUrl() const {
    switch (engine().app().platform()) {
        case platform::RuntimePlatform::Android:
            return crossPromoXMLUrlAndroid;
        case platform::RuntimePlatform::IPhonePlayer:
            return crossPromoXMLUrlIOS;
        case platform::RuntimePlatform::Other:
            break;
    }
    // Every platform without a case of its own uses the web feed.
    return crossPromoXMLUrlWeb;
}

void PromoFeed::SetOpacity(float alpha) {
    auto* group = gameObject().GetComponent<platform::CanvasGroup>();
    if (!group) group = gameObject().AddComponent<platform::CanvasGroup>();
    group->alpha = alpha;
}

void PromoFeed::OpenLink() {
    engine().app().OpenURL(link);
}

// self_matches is how many fetches in a row, before this one, met only the app itself. The opacity
// goes to 0 before the download starts, and a failed download returns without raising it again.
platform::Routine PromoFeed::FetchFeed(int self_matches) {
    PrepareFetch();
    SetOpacity(0);
    const std::shared_ptr<platform::Download> feed = engine().http().GetText(FeedUrl());
    co_await platform::wait_until(feed);
    if (!feed->error.empty()) {
        engine().log().write(std::string(Messages().error_prefix) +
                             platform::escape_text(feed->error));
        co_return;
    }
    ReadFeed(feed->text, self_matches);
}

void PromoFeed::ReadFeed(const std::string& text, int self_matches) {
    // An unreadable feed ends the fetch without a line of our own: nothing is shown.
    const auto doc = platform::XmlDocument::Parse(text);
    if (!doc) return;
    if (!ProcessGamesCount(doc->Select("games/count"))) return;
    // ProcessGames finds the round number in chain_ rather than in a parameter; the old value is
    // put back so that the number holds for this read alone.
    const int outer = std::exchange(chain_, self_matches);
    const bool read = ProcessGames(doc->Select("games/game"));
    chain_ = outer;
    if (read) ParseCompleted();
}

// Without any count node this succeeds and countAds keeps the value it had.
bool PromoFeed::ProcessGamesCount(const std::vector<XmlNode>& nodes) {
    for (const XmlNode& node : nodes) {
        const auto id = platform::ParseInt16(node.Attribute("id").value_or(""));
        if (!id) return false;
        countAds = *id;
    }
    return true;
}

bool PromoFeed::ProcessGames(const std::vector<XmlNode>& nodes) {
    // With countAds 3 the counter goes 1, 2, 3, 1; with 0 it is 1 each time. It moves before any
    // entry is read, so a read that fails further down has still used up its turn.
    double& pickGame = PickCounter();
    if (pickGame < countAds) {
        pickGame += 1;
    } else {
        pickGame = 1;
    }
    const PromoMessages& says = Messages();
    const std::string self = engine().app().app_id();
    int started = 0, skipped = 0;
    for (const XmlNode& node : nodes) {
        const auto id = platform::ParseInt16(node.Attribute("id").value_or(""));
        // Ends the reading, but thumbnails already started for earlier entries are not stopped.
        if (!id) return false;
        if (*id != pickGame) continue;
        // A hostile feed may repeat the counter's id thousands of times: past the cap an entry
        // is not read at all (it stores, starts and writes nothing), and one line afterwards
        // says how many there were.
        if (started == kMaxThumbsPerParse) {
            ++skipped;
            continue;
        }

        // Stored one by one: a missing child leaves the ones before it stored.
        const XmlNode text = node.Child("promoText");
        if (!text) return false;
        promoText = text.text();
        const XmlNode thumb = node.Child("thumbURL");
        if (!thumb) return false;
        thumbURL = thumb.text();
        const XmlNode target = node.Child("Link");
        if (!target) return false;
        link = target.text();

        // The empty check matters because find reports a match for an empty string in any link,
        // which would make every entry look like this app.
        if (!self.empty() && link.find(self) != std::string::npos) {
            engine().log().write(says.self_match);
            // Each refetch moves the counter on by one; once a whole cycle of it has met only
            // the app itself, another round would find the same, for ever.
            const int cycle = std::max(countAds, 1);
            // With countAds 3 the rounds carry 0, 1 and 2: the first two fetch again, the third
            // stops as 2 + 1 reaches 3. The max makes a count of 0 or less stop after the first
            // round.
            if (chain_ + 1 >= cycle) {
                engine().log().write(std::string(says.widget) +
                                     ": no game in the feed but this app; not fetching again");
            } else {
                StartCoroutine(FetchFeed(chain_ + 1));
            }
            // No skipped entries go unreported here: skipping begins at the cap, and from then on
            // no entry gets this far.
            return true;
        }
        ++started;
        if (says.logs_thumb_start)
            engine().log().write("starting thumb setting : " + platform::escape_text(thumbURL));
        StartCoroutine("setThumb");
    }
    report_skipped(skipped);
    // Also reached when no entry has the counter's id, so ReadFeed still calls ParseCompleted.
    return true;
}

void PromoFeed::report_skipped(int skipped) {
    if (skipped == 0) return;
    engine().log().write(std::string(Messages().widget) + ": " + std::to_string(skipped) +
                         " more entries for game " + platform::format_number(PickCounter()) +
                         " skipped; at most " + std::to_string(kMaxThumbsPerParse) +
                         " thumbnails per feed");
}

}  // namespace game
