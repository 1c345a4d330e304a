// Reading a promotion catalogue: parsing the document and the path queries a feed reader runs
// on it (the count, then every game's id, then the picked game's children).

#include <benchmark/benchmark.h>

#include <string>

#include "platform/services/xml.h"

namespace {

// Builds the input of all four benchmarks below: one count element, then games whose ids run from
// 1 to `games` in rising order. With 0 the document holds a count of 0 and no game.
std::string catalogue(int games) {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<games>\n";
    s += "  <count id=\"" + std::to_string(games) + "\"/>\n";
    for (int i = 1; i <= games; ++i) {
        const std::string n = std::to_string(i);
        s += "  <game id=\"" + n + "\">\n";
        // The ampersand is written as an entity because a bare one would make the XML ill-formed.
        s += "    <promoText>Game " + n + ": chase, rescue &amp; patrol the city</promoText>\n";
        s += "    <thumbURL>http://127.0.0.1:8080/promo/thumbs/game" + n + ".png</thumbURL>\n";
        s += "    <Link>https://play.example.com/store/apps/details?id=com.example.game" + n +
             "</Link>\n";
        s += "  </game>\n";
    }
    s += "</games>\n";
    return s;
}

// Keeps what the last match wrote. read_feed does not clear it, so a pick that matches no game
// leaves the previous texts in place.
struct Pick {
    std::string promo_text, thumb_url, link;
};

// The work of one feed parse: the last count wins, then the games are scanned for the pick.
int read_feed(const platform::XmlDocument& doc, int pick, Pick& out) {
    int count = 0;
    for (const auto& node : doc.Select("games/count")) {
        // An id that does not parse counts as 0, even when an earlier count was good.
        count = platform::ParseInt16(node.Attribute("id").value_or("")).value_or(0);
    }
    for (const auto& game : doc.Select("games/game")) {
        const auto id = platform::ParseInt16(game.Attribute("id").value_or(""));
        // The loop goes on after a match, so the whole list is walked whatever the pick, and among
        // duplicate ids the last game's texts stand.
        if (!id || *id != pick) continue;
        out.promo_text = game.Child("promoText").text();
        out.thumb_url = game.Child("thumbURL").text();
        out.link = game.Child("Link").text();
    }
    return count;
}

void BM_ParseCatalogue(benchmark::State& state) {
    // The text is built before the loop, which keeps string building out of the parse time.
    const std::string text = catalogue(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto doc = platform::XmlDocument::Parse(text);
        if (!doc) state.SkipWithError("catalogue did not parse");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCatalogue)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_QueryCatalogue(benchmark::State& state) {
    const int games = static_cast<int>(state.range(0));
    const auto doc = platform::XmlDocument::Parse(catalogue(games));
    if (!doc) {
        state.SkipWithError("catalogue did not parse");
        return;
    }
    Pick pick;
    int round = 0;
    for (auto _ : state) {
        // Picks go round the ids: with 1000 games, round 0 asks for game 1, round 999 for game
        // 1000 and round 1000 for game 1 again. `games` is the divisor, so it must not be 0.
        benchmark::DoNotOptimize(read_feed(*doc, round++ % games + 1, pick));
        benchmark::DoNotOptimize(pick);
    }
}
BENCHMARK(BM_QueryCatalogue)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Every game's children read, as a reader that keeps the whole catalogue would.
void BM_ReadWholeCatalogue(benchmark::State& state) {
    const auto doc = platform::XmlDocument::Parse(catalogue(static_cast<int>(state.range(0))));
    if (!doc) {
        state.SkipWithError("catalogue did not parse");
        return;
    }
    for (auto _ : state) {
        // The sum gives the text reads a result to hand to DoNotOptimize, so they cannot be
        // dropped as unused.
        size_t bytes = 0;
        for (const auto& game : doc->Select("games/game")) {
            bytes += game.Child("promoText").text().size() + game.Child("thumbURL").text().size() +
                     game.Child("Link").text().size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_ReadWholeCatalogue)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One whole fetch's parse, from text to the picked game.
void BM_ParseAndPick(benchmark::State& state) {
    const int games = static_cast<int>(state.range(0));
    const std::string text = catalogue(games);
    Pick pick;
    int round = 0;
    for (auto _ : state) {
        // The document is parsed anew each round, so the time holds the parse, the scan and the
        // document's destruction.
        auto doc = platform::XmlDocument::Parse(text);
        if (!doc) state.SkipWithError("catalogue did not parse");
        benchmark::DoNotOptimize(read_feed(*doc, round++ % games + 1, pick));
    }
}
BENCHMARK(BM_ParseAndPick)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
