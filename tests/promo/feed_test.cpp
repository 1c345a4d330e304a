// The feed: fetch, count, pick and the self-match refetch, through a banner (the pick logic is
// shared; each class's own messages and counter are checked where they differ).

#include <gtest/gtest.h>

#include "promo/promo_fixture.h"

namespace promotest {
namespace {

using game::PromoBanner;
using game::PromoIcon;

// `element` placed as the first child of the document element.
std::string with_first(std::string text, const std::string& element) {
    // The text must contain the bare tag "<games>", without attributes, since the insertion point
    // is counted from its end.
    const std::string open = "<games>";
    text.insert(text.find(open) + open.size(), element);
    return text;
}

TEST(PromoFeedText, ReadsEntriesOrRefusesAFeedItCannotRead) {
    // Besides plain numbers, this feed holds an id with a leading space (' 2'), a signed one
    // ('+2') and an element of another name, whose id 'x' must not make the read fail.
    const auto read = game::ReadPromoFeed(
        "<games><count id=' 2'/><count id='-3'/>"
        "<game id='1'><Link>L1</Link><promoText>A <b>bold</b> one</promoText>"
        "<thumbURL>T1</thumbURL><thumbURL>second</thumbURL></game>"
        "<game id='+2'><promoText>B</promoText></game><other id='x'/></games>");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->count, -3) << "the last count wins";
    ASSERT_EQ(read->games.size(), 2u);
    EXPECT_EQ(read->games[0].id, 1);
    // Tags inside promoText are dropped and their text is kept in place: "A " + "bold" + " one".
    EXPECT_EQ(read->games[0].promoText, "A bold one");
    EXPECT_EQ(read->games[0].thumbURL, "T1") << "the first of a name";
    EXPECT_EQ(read->games[0].Link, "L1");
    EXPECT_EQ(read->games[1].id, 2);
    // Missing children leave their fields empty, but the entry is still listed. Whether that
    // matters is decided later, when an entry is picked.
    EXPECT_FALSE(read->games[1].thumbURL);
    EXPECT_FALSE(read->games[1].Link);

    // A missing count is kept apart from a count of 0, because the widgets treat the two
    // differently.
    EXPECT_FALSE(game::ReadPromoFeed("<games/>")->count);
    EXPECT_TRUE(game::ReadPromoFeed("<Games><game id='1'/></Games>")->games.empty())
        << "names are case-sensitive";
    for (const char* bad : {"not xml", "<games><count id='abc'/></games>",
                            "<games><game id='40000'/></games>", "<games><game/></games>"}) {
        // Declared inside the loop, so a message from an earlier bad feed cannot satisfy the check
        // for the next one.
        std::string error;
        EXPECT_FALSE(game::ReadPromoFeed(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

class FeedTest : public PromoTest {
  protected:
    // The texts the banner shows over `n` fetches: its start, then a tap after each game shown.
    std::vector<std::string> shown_sequence(int n) {
        // One banner serves the whole sequence. Each tap opens the shown game's link and starts
        // the next fetch, which advances the counter.
        auto banner = add<PromoBanner>("PromoBanner");
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            // A banner that stays hidden ends the sequence with a marker, so the comparison fails
            // with readable text instead of tapping a game that is not there.
            if (!run_until([&] { return banner.shown(); })) {
                seen.push_back("(nothing shown)");
                break;
            }
            seen.push_back(banner.label->text);
            banner.promo->goPromoGame();
            // The fetch hides it at once, until the next game's thumbnail is in.
            EXPECT_FALSE(banner.shown());
        }
        return seen;
    }
};

TEST_F(FeedTest, TheCounterRotatesThroughTheCatalogueAndBackToTheFirstGame) {
    struct Case {
        const char* name;
        std::string feed;
        std::vector<std::string> expected;
    };
    // The counter goes up by one per parse and returns to 1 once it has passed the count. A count
    // of 5 gives 1 to 5 and then 1, while 0 or -4 is passed at once and gives 1 each time. In the
    // last case 5 is inserted ahead of 2, so 2 is the count in force and the sequence is 1, 2, 1.
    const Case cases[] = {
        {"count 5",
         feed("5", games(5)),
         {"Game 1", "Game 2", "Game 3", "Game 4", "Game 5", "Game 1"}},
        {"no count element: a fresh widget counts 3",
         feed(std::nullopt, games(5)),
         {"Game 1", "Game 2", "Game 3", "Game 1"}},
        {"count 0", feed("0", games(5)), {"Game 1", "Game 1", "Game 1"}},
        {"negative count, spaces around it",
         feed(" -4 ", games(5)),
         {"Game 1", "Game 1", "Game 1"}},
        {"the last count wins",
         with_first(feed("2", games(5)), "<count id=\"5\"/>"),
         {"Game 1", "Game 2", "Game 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The test framework calls SetUp once per test, so each case repeats it. The expected
        // lists all begin at Game 1, which needs the class-wide counter back at its start.
        SetUp();
        serve(c.feed);
        // The length of the expected list sets how many games are shown and tapped.
        EXPECT_EQ(shown_sequence(static_cast<int>(c.expected.size())), c.expected);
        engine.unload_scene();
    }
}

TEST_F(FeedTest, ATapOpensThePickedGamesLinkAndCountsOnlyForItsOwnClass) {
    serve(feed("5", games(5)));
    auto banner = add<PromoBanner>("PromoBanner");
    auto icon = add<PromoIcon>("PromoIcon");
    ASSERT_TRUE(shows(banner, "Game 1"));
    ASSERT_TRUE(shows(icon, "Game 1"));
    banner.promo->goPromoGame();
    ASSERT_TRUE(shows(banner, "Game 2"));
    banner.promo->goPromoGame();
    ASSERT_TRUE(shows(banner, "Game 3"));
    // Game 3 is on show but has not been tapped, so only the links of the first two games were
    // opened.
    EXPECT_EQ(engine.app().opened_urls(),
              (std::vector<std::string>{store_link("1"), store_link("2")}));
    // The banner has parsed three feeds, one at the start and one per tap, while the icon has
    // parsed one. The counters belong to the classes, so neither moves the other.
    EXPECT_EQ(PromoBanner::pickGame, 3);
    EXPECT_EQ(PromoIcon::pickGame, 1);
    EXPECT_EQ(icon.label->text, "Game 1");
    // An interstitial's parse leaves both untouched.
    engine.CreateObject("CrossPromo").AddComponent<game::CrossPromo>();
    ASSERT_TRUE(run_until([&] { return game::CrossPromo::pickGame == 1; }));
    // Waits for the interstitial's remaining work as well, so a late change to the other counters
    // would still be caught.
    ASSERT_TRUE(settle());
    EXPECT_EQ(PromoBanner::pickGame, 3);
    EXPECT_EQ(PromoIcon::pickGame, 1);
    // The icon goes on from its own 1 to Game 2, although the banner is already at 3.
    icon.promo->goPromoGame();
    EXPECT_TRUE(shows(icon, "Game 2"));
}

TEST_F(FeedTest, TheAppsOwnEntryIsSkippedByARefetch) {
    struct Case {
        const char* name;
        std::string link;
    };
    // The second link matches as well, because the comparison accepts an identifier that merely
    // starts with the app's own.
    const Case cases[] = {
        {"the app itself", "https://play.example.com/store/apps/details?id=" + kAppId},
        {"a game whose identifier begins with the app's",
         "https://play.example.com/store/apps/details?id=" + kAppId + "deluxe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        engine.log().clear();
        // Hits are compared as a difference, so requests made by an earlier case do not count.
        const int before = state.hits("/feed.xml");
        // Index 1 is Game 2. The counter shows Game 1, reaches 2 after the first tap, finds the
        // app's own link and fetches again, which gives Game 3; the next tap gives Game 4.
        auto list = games(5);
        list[1].link = c.link;
        serve(feed("5", list));
        EXPECT_EQ(shown_sequence(3), (std::vector<std::string>{"Game 1", "Game 3", "Game 4"}));
        EXPECT_EQ(log_count("orvik icon name matched"), 1);
        // The match is found before any thumbnail is started, so the skipped entry's picture is
        // not requested.
        EXPECT_EQ(log_count("starting thumb setting : " + thumb_url(list[1])), 0);
        // Start, two taps, one refetch.
        EXPECT_EQ(state.hits("/feed.xml") - before, 4);
        engine.unload_scene();
    }
}

TEST_F(FeedTest, EachClassWritesItsOwnSelfMatchMessage) {
    auto list = games(3);
    // The market: form of a store link must be recognised as well as the web address used in the
    // other tests.
    list[0].link = "market://details?id=" + kAppId;
    serve(feed("3", list));
    auto banner = add<PromoBanner>("PromoBanner");
    auto icon = add<PromoIcon>("PromoIcon");
    engine.CreateObject("CrossPromo").AddComponent<game::CrossPromo>();
    ASSERT_TRUE(shows(banner, "Game 2"));
    ASSERT_TRUE(shows(icon, "Game 2"));
    ASSERT_TRUE(settle());
    // Each class meets the app's entry at counter 1 and moves on to 2, so each message appears
    // exactly once.
    EXPECT_EQ(log_count("orvik icon name matched"), 1);
    EXPECT_EQ(log_count("ICON name matched"), 1);
    EXPECT_EQ(log_count("name matched intersitial"), 1);
    // The interstitial has no label checked here, so its counter shows that it went past the app's
    // entry too.
    EXPECT_EQ(game::CrossPromo::pickGame, 2);
}

TEST_F(FeedTest, TheRestartChainOnlyTheAppItselfCanEndStopsAfterOneCycleOfTheCounter) {
    struct Case {
        const char* name;
        std::string count;
        int app_entries;
        int fetches;
    };
    // With count 3 the parses pick 1, 2 and 3, all of them the app, and the third ends the chain
    // because the whole cycle has been tried. With count 0 the counter returns to 1 at each parse,
    // so a single fetch already covers the cycle.
    const Case cases[] = {
        {"count 1, game 1 is the app", "1", 1, 1},
        {"count 3, all three are the app", "3", 3, 3},
        {"count 0: every parse picks game 1, the app", "0", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const int before = state.hits("/feed.xml");
        auto list = games(c.app_entries);
        for (Game& g : list)
            g.link = "https://play.example.com/store/apps/details?id=" + kAppId;
        list.push_back(game(c.app_entries + 1));  // out of the counter's reach
        serve(feed(c.count, list));
        engine.log().clear();
        auto banner = add<PromoBanner>("PromoBanner");
        ASSERT_TRUE(settle());
        // Runs 50 more frames after everything has settled, so that a refetch started late would
        // show up in the counts below.
        engine.frames(50, 0.02);
        // Each fetch ends in one match, so hits and match messages agree, and the closing message
        // is written once, not per fetch.
        EXPECT_EQ(state.hits("/feed.xml") - before, c.fetches);
        EXPECT_EQ(log_count("orvik icon name matched"), c.fetches);
        EXPECT_EQ(log_count("PromoBanner: no game in the feed but this app; not fetching again"),
                  1);
        EXPECT_EQ(log_count_prefix("starting thumb setting : "), 0);
        EXPECT_FALSE(banner.shown());
        engine.unload_scene();
    }
}

TEST_F(FeedTest, TwoEntriesWithTheCountersIdEachStartAThumbnailInDocumentOrder) {
    Game first = game(1), second = game(1), other = game(2);
    first.text = "First";
    second.text = "Second";
    second.thumb = server.url("/thumb/second.png");
    // The entry for game 2 stands between the two for game 1, so the pick has to go on through the
    // document after its first match.
    serve(feed("2", {first, other, second}));
    auto banner = add<PromoBanner>("PromoBanner");
    ASSERT_TRUE(settle());
    // The starts are logged in document order, but the downloads may finish in either order, which
    // is why the label check below accepts both texts.
    EXPECT_EQ(log_lines_with("starting thumb setting : "),
              (std::vector<std::string>{"starting thumb setting : " + thumb_url(first),
                                        "starting thumb setting : " + thumb_url(second)}));
    EXPECT_EQ(state.hits("/thumb/g1.png"), 1);
    EXPECT_EQ(state.hits("/thumb/second.png"), 1);
    EXPECT_TRUE(banner.shown());
    // Each routine shows the text stored when it started; the one to complete last stays.
    EXPECT_TRUE(banner.label->text == "First" || banner.label->text == "Second")
        << banner.label->text;
    // Two thumbnails came from one parse, so the counter moved only once and the tap leads to Game
    // 2.
    banner.promo->goPromoGame();
    EXPECT_TRUE(shows(banner, "Game 2"));
}

TEST_F(FeedTest, AFeedRepeatingTheCountersIdStartsAtMostTheCapOfThumbnails) {
    const int cap = PromoBanner::kMaxThumbsPerParse;
    std::vector<Game> many(200, game(1));
    many.back().thumb = server.url("/thumb/last.png");  // past the cap: never fetched
    serve(feed("3", many));
    // 200 entries do not fit the fixture's limit of 2000 bytes for a text body; without the larger
    // limit the download would fail before any entry was read.
    engine.settings().Set("http.max_text_bytes", "100000");
    auto banner = add<PromoBanner>("PromoBanner");
    engine.CreateObject("Canvas").AddComponent<platform::Canvas>();
    engine.CreateObject("CrossPromo", engine.Find("Canvas")).AddComponent<game::CrossPromo>();
    engine.frame(0.02);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(banner.shown());
    // Two widgets ran, yet there is only one cap's worth of these lines: the interstitial does not
    // write them, so its share is checked through the server hits.
    EXPECT_EQ(log_lines_with("starting thumb setting : ").size(), static_cast<size_t>(cap));
    EXPECT_EQ(log_lines_with("PromoBanner: "),
              (std::vector<std::string>{"PromoBanner: " + std::to_string(200 - cap) +
                                        " more entries for game 1 skipped; at most " +
                                        std::to_string(cap) + " thumbnails per feed"}));
    EXPECT_EQ(log_count_prefix("CrossPromo: "), 1) << "the interstitial is capped too";
    // One cap for each of the two widgets. The address is the same each time, so this also shows
    // that every started thumbnail makes its own request.
    EXPECT_EQ(state.hits("/thumb/g1.png"), 2 * cap);
    EXPECT_EQ(state.hits("/thumb/last.png"), 0);
}

TEST_F(FeedTest, FeedTextReachesTheLogEscapedSoItCannotForgeALine) {
    Game forged = game(1);
    // Holds a real line break, a tab and a backslash, the three characters that the log line below
    // must show as two-character escapes.
    forged.thumb = server.url("/thumb/g1.png") + "\nLevel Complete\t\\";
    serve(feed("3", {forged}));
    add<PromoBanner>("PromoBanner");
    ASSERT_TRUE(settle());
    EXPECT_EQ(log_lines_with("starting thumb setting : "),
              (std::vector<std::string>{"starting thumb setting : " + server.url("/thumb/g1.png") +
                                        "\\nLevel Complete\\t\\\\"}));
    // The escaped line does include these words, so this check is about a log line consisting of
    // them alone, which a raw line break could have produced.
    EXPECT_FALSE(engine.log().contains("Level Complete"));
}

TEST_F(FeedTest, ADownloadErrorWritesTheWidgetsPrefixAndTheErrorTextOnly) {
    struct Case {
        const char* name;
        std::string url;
        std::string error;  // exact when not empty
    };
    const Case cases[] = {
        {"404", server.url("/nothing.xml"), "HTTP 404"},
        {"refused connection", "http://127.0.0.1:1/feed.xml", ""},
        {"slower than the time-out", server.url("/slowfeed"), ""},
        {"body over the cap", server.url("/bigfeed"), "body exceeds the limit of 2000 bytes"},
        {"not http", "file:///etc/hostname", ""},
    };
    // Lets one loop run the three classes: each row has the class's error prefix, a way to add it
    // to the scene and the address of its own static counter.
    const struct Widget {
        const char* prefix;
        std::function<void(PromoTest&)> add;
        double* counter;
    } widgets[] = {
        {"Orvik icon ERROR: ", [](PromoTest& t) { t.add<PromoBanner>("PromoBanner"); },
         &PromoBanner::pickGame},
        {"ICON ERROR: ", [](PromoTest& t) { t.add<PromoIcon>("PromoIcon"); }, &PromoIcon::pickGame},
        {"Orvik Interstitial ERROR: ",
         [](PromoTest& t) { t.engine.CreateObject("CrossPromo").AddComponent<game::CrossPromo>(); },
         &game::CrossPromo::pickGame},
    };
    for (const Case& c : cases) {
        for (const Widget& w : widgets) {
            SCOPED_TRACE(std::string(c.name) + " for " + w.prefix);
            engine.log().clear();
            // Set before the widget is added, since adding it is what leads to the fetch.
            engine.settings().Set("promo.feed_url.android", c.url);
            w.add(*this);
            ASSERT_TRUE(run_until([&] { return log_count_prefix(w.prefix) > 0; }, 200));
            ASSERT_TRUE(settle());
            const auto lines = log_lines_with(w.prefix);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(engine.log().lines().size(), 1u) << "nothing else is written";
            // Where no exact text is given, it is enough that some error text follows the prefix.
            EXPECT_GT(lines[0].size(), std::string(w.prefix).size());
            if (!c.error.empty()) {
                EXPECT_EQ(lines[0], w.prefix + c.error);
            }
            // A failed download leaves the counter alone. SetUp is not repeated here, so a counter
            // moved by any of the fifteen runs would also show in later runs of the same class.
            EXPECT_EQ(*w.counter, 0);
            // The groups must stay fully transparent, so an error leaves nothing on screen.
            for (auto* group : engine.FindObjectsOfType<platform::CanvasGroup>())
                EXPECT_EQ(group->alpha, 0.0f);
            engine.unload_scene();
        }
    }
}

TEST_F(FeedTest, AnUnreadableFeedEndsTheFetchWithoutALineOfTheWidgetsOwn) {
    auto list = games(3);
    // Works on a copy of the list, so each case has exactly one defect and the shared list stays
    // intact for the others.
    auto with = [&](auto change) {
        auto l = list;
        change(l);
        return feed("3", l);
    };
    struct Case {
        const char* name;
        std::string feed;
        double counter_after;    // the counter moves once the counts have been read
        bool completes = false;  // well-formed, only nothing in it to read: the parse completes
    };
    // The expected counter tells how far the parse came. Counts are read first, so a bad count
    // stops it at 0. Then the counter moves to 1 and the entries are walked, so a bad game id or a
    // missing field in the picked entry, which is l[0], leaves it at 1.
    const Case cases[] = {
        {"not XML", "this is not <games>", 0},
        {"two document elements", feed("3", list) + "<games/>", 0},
        {"count id abc", feed("abc", list), 0},
        {"count id 40000", feed("40000", list), 0},
        {"a count without id", with_first(feed("3", list), "<count/>"), 0},
        {"game id abc before the pick", with([](auto& l) { l[0].id = "abc"; }), 1},
        {"game id 40000", with([](auto& l) { l[0].id = "40000"; }), 1},
        {"picked entry without Link", with([](auto& l) { l[0].has_link = false; }), 1},
        {"picked entry without promoText", with([](auto& l) { l[0].has_text = false; }), 1},
        {"document element not games", "<catalogue><count id=\"3\"/></catalogue>", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        engine.log().clear();
        serve(c.feed);
        const int hits_before = state.hits("/feed.xml");
        auto banner = add<PromoBanner>("PromoBanner");
        auto* cross = engine.CreateObject("CrossPromo").AddComponent<game::CrossPromo>();
        // Both widgets' fetches, each read to its end.
        ASSERT_TRUE(run_until([&] { return state.hits("/feed.xml") >= hits_before + 2; }));
        ASSERT_TRUE(settle());
        // The streamed front() is evaluated only when the check fails, that is, when there is at
        // least one line.
        EXPECT_EQ(engine.log().lines().size(), 0u) << engine.log().lines().front().text;
        EXPECT_EQ(PromoBanner::pickGame, c.counter_after);
        EXPECT_EQ(game::CrossPromo::pickGame, c.counter_after);
        EXPECT_FALSE(banner.shown());
        // Not ready either way: a parse that did not complete leaves the interstitial silent; one
        // that completed with nothing picked has no thumbnail to show, and says so.
        cross->showOrvikAds();
        // The log was empty until this call, so any line counted here comes from showOrvikAds.
        EXPECT_EQ(engine.log().lines().size(), c.completes ? 1u : 0u);
        EXPECT_EQ(engine.log().count("no ads available"), c.completes ? 1 : 0);
        engine.unload_scene();
    }
}

TEST_F(FeedTest, TheFeedUrlFollowsThePlatform) {
    const struct {
        const char* platform;
        const char* path;
    } cases[] = {{"android", "/feed.xml"}, {"ios", "/ios.xml"}, {"other", "/web.xml"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.platform);
        // All three paths serve a usable feed in each case, so a wrong choice would still show a
        // banner; only the hit counts can tell which address was used.
        for (const char* path : {"/feed.xml", "/ios.xml", "/web.xml"})
            state.set(path, feed("3", games(3)));
        const int before = state.hits(c.path);
        engine.settings().Set("app.platform", c.platform);
        auto banner = add<PromoBanner>("PromoBanner");
        ASSERT_TRUE(run_until([&] { return banner.shown(); }));
        EXPECT_EQ(state.hits(c.path), before + 1);
        engine.unload_scene();
    }
    // Each case added one hit on its own path, so a total of 3 means that no case also asked for
    // another platform's feed.
    EXPECT_EQ(state.hits("/feed.xml") + state.hits("/ios.xml") + state.hits("/web.xml"), 3);
}

}  // namespace
}  // namespace promotest
