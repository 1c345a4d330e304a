// Scenario waits and checks: "until" a condition holds (or its timeout), "expect" it now, and the
// conditions that read the game's state (objects, texts, fills, preferences, the clock, audio,
// the scene, the log, ad requests, opened URLs).

#include <cmath>
#include <optional>
#include <string>

#include "app/scenario.h"
#include "app/scenario_kinds.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/audio.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

using Step = const Json&;
using Runner = ScenarioRunner&;

// Tests the condition once before any frame, so one that already holds costs no game time, then
// after each frame until it holds or the frame budget is spent. With a timeout of 1 and a dt of
// 0.02 that is up to 50 frames and 51 checks. The time counted is game time in frames, not
// wall-clock time.
std::string until(ScenarioRunner& r, const Json& step) {
    // The const operator[] of nlohmann::json is undefined for a missing key, so this and the reads
    // below rely on the validator registered with the step having passed.
    const Json& cond = step["until"];
    double timeout = step["timeout"].get<double>();
    // A timeout that is no whole number of frames gets the extra frame: 0.05 s at 0.02 is 2.5
    // frames, so 3.
    const long max_frames = frames_in(timeout, r.dt(), /*round_up=*/true);
    std::optional<std::string> found = r.Check(cond);
    for (long i = 0; found && i < max_frames; ++i) {
        r.Frame();
        found = r.Check(cond);
    }
    // What is reported is the state after the last frame, not the one at the start of the wait.
    if (found)
        return "waited " + show(step["timeout"]) + " s for " + show(cond) + ", found " + *found;
    return {};
}

// Checks once and plays no frame, so it sees the game exactly as the step before left it.
std::string expect(ScenarioRunner& r, const Json& step) {
    const Json& cond = step["expect"];
    if (auto found = r.Check(cond)) return "expected " + show(cond) + ", found " + *found;
    return {};
}

// The condition's kind is also the key that holds the object's path. When this returns null, the
// callers hand `err` back as what was found, so a path that does not resolve counts as not
// holding: an "until" keeps waiting for the object to appear, an "expect" fails at once.
platform::GameObject* object(ScenarioRunner& r, const Json& cond, const std::string& kind,
                             std::string& err) {
    return r.Resolve(cond[kind].get<std::string>(), err);
}

// Serves both "active" and "inactive"; `want` picks the key to read and the state that passes. A
// missing object fails "inactive" too, because the path has to resolve first.
std::optional<std::string> active(ScenarioRunner& r, const Json& cond, bool want) {
    std::string err;
    platform::GameObject* o = object(r, cond, want ? "active" : "inactive", err);
    if (!o) return err;
    if (o->activeInHierarchy() == want) return std::nullopt;
    return std::string(o->activeInHierarchy() ? "active" : "inactive");
}

std::optional<std::string> text(ScenarioRunner& r, const Json& cond) {
    std::string err;
    platform::GameObject* o = object(r, cond, "text", err);
    if (!o) return err;
    auto* t = o->GetComponent<platform::Text>();
    if (!t) return std::string("no text label on it");
    // The whole label must match, with case and spaces; there is no partial match.
    if (t->text == cond["equals"].get<std::string>()) return std::nullopt;
    return "\"" + t->text + "\"";
}

std::optional<std::string> fill(ScenarioRunner& r, const Json& cond) {
    std::string err;
    platform::GameObject* o = object(r, cond, "fill", err);
    if (!o) return err;
    auto* img = o->GetComponent<platform::Image>();
    if (!img) return std::string("no image on it");
    // The tolerance is absolute and its limit is included. With the default, an expected 0.5
    // accepts 0.50005 but not 0.5002.
    double tol = cond.value("tolerance", 1e-4);
    if (std::fabs(img->fillAmount - cond["equals"].get<double>()) <= tol) return std::nullopt;
    return platform::format_number(img->fillAmount);
}

std::optional<std::string> pref(ScenarioRunner& r, const Json& cond) {
    platform::PrefStore& prefs = r.engine().prefs();
    std::string key = cond["pref"].get<std::string>();
    // Tested first because GetInt falls back to 0 here: without it, a key never written would pass
    // for a stored 0.
    if (!prefs.HasKey(key)) return std::string("no such key in the store");
    int have = prefs.GetInt(key, 0);
    if (have == cond["equals"].get<int>()) return std::nullopt;
    return std::to_string(have);
}

// Counts lines equal to the whole text. "no_log" passes on a count of zero at the moment of the
// check, so it says nothing about later frames; put it after the steps it should cover.
std::optional<std::string> log_lines(ScenarioRunner& r, const Json& cond, bool want) {
    std::string text = cond[want ? "log" : "no_log"].get<std::string>();
    int count = 0;
    const auto& lines = r.engine().log().lines();
    // Starting at the scenario's own mark keeps lines logged before it began from satisfying or
    // breaking the check.
    for (size_t i = r.log_start(); i < lines.size(); ++i)
        if (lines[i].text == text) ++count;
    if (!want) {
        if (count == 0) return std::nullopt;
        return std::to_string(count) + " such lines";
    }
    // "count" asks for exactly that many, otherwise one is enough: two matches pass without it and
    // fail "count": 1. In an "until", a count that goes from 1 to 3 within one frame is never seen
    // as 2.
    if (cond.contains("count") ? count == cond["count"].get<int>() : count > 0) return std::nullopt;
    return std::to_string(count) + " such lines";
}

// Matches the request's kind exactly and counts from the scenario's start, with the same "count"
// rule as the log condition.
std::optional<std::string> ads(ScenarioRunner& r, const Json& cond) {
    std::string ad = cond["ads"].get<std::string>();
    int count = 0;
    const auto& reqs = r.engine().ads().requests();
    for (size_t i = r.ads_start(); i < reqs.size(); ++i)
        if (reqs[i].kind == ad) ++count;
    if (cond.contains("count") ? count == cond["count"].get<int>() : count > 0) return std::nullopt;
    return std::to_string(count) + " requests";
}

std::optional<std::string> opened_url(ScenarioRunner& r, const Json& cond) {
    const auto& urls = r.engine().app().opened_urls();
    const std::string part = cond["opened_url_contains"].get<std::string>();
    // One URL containing the part is enough, in any position, so a scenario can leave out parts of
    // the address that vary.
    for (size_t i = r.urls_start(); i < urls.size(); ++i)
        if (urls[i].find(part) != std::string::npos) return std::nullopt;
    std::string seen;
    // On failure every URL opened since the start is listed, so the message shows a near miss.
    for (size_t i = r.urls_start(); i < urls.size(); ++i)
        seen += " " + urls[i];
    return "opened:" + (seen.empty() ? std::string(" none") : seen);
}

void register_waits() {
    register_step_kind("until", {[](Step s) -> std::string {
                                     // The nested condition is checked first, so its error is the
                                     // one reported when the timeout is bad as well.
                                     if (std::string err = validate_condition(s["until"]);
                                         !err.empty())
                                         return err;
                                     // There is no default timeout; a wait without one is refused
                                     // before anything runs.
                                     if (!s.contains("timeout") || !s["timeout"].is_number())
                                         return "'until' needs a \"timeout\" in seconds";
                                     return {};
                                 },
                                 until,
                                 {"timeout"}});
    // No modifiers are listed, so a "timeout" beside "expect" is refused.
    register_step_kind("expect", {[](Step s) { return validate_condition(s["expect"]); }, expect});
}

void register_conditions() {
    register_condition_kind(
        "active", {takes_string("active"), [](Runner r, Step c) { return active(r, c, true); }});
    register_condition_kind("inactive", {takes_string("inactive"),
                                         [](Runner r, Step c) { return active(r, c, false); }});
    register_condition_kind("text",
                            {takes_string("text",
                                          [](Step c) -> std::string {
                                              if (!c.contains("equals") || !c["equals"].is_string())
                                                  return "'text' needs a string \"equals\"";
                                              return {};
                                          }),
                             text,
                             {"equals"}});
    register_condition_kind("fill",
                            {takes_string("fill",
                                          [](Step c) -> std::string {
                                              if (!c.contains("equals") || !c["equals"].is_number())
                                                  return "'fill' needs a number \"equals\"";
                                              return {};
                                          }),
                             fill,
                             {"equals", "tolerance"}});
    register_condition_kind(
        "pref", {takes_string("pref",
                              [](Step c) -> std::string {
                                  if (!c.contains("equals") || !c["equals"].is_number_integer())
                                      return "'pref' needs an integer \"equals\"";
                                  // is_number_integer also accepts 64-bit values. 3000000000
                                  // passes that test but is above 2147483647, and get<int> would
                                  // narrow it silently to another number.
                                  if (!is_int32(c["equals"]))
                                      return "'pref' \"equals\" is beyond 32 bits";
                                  return {};
                              }),
                 pref,
                 {"equals"}});
    register_condition_kind(
        "time_scale", {[](Step c) -> std::string {
                           return c["time_scale"].is_number() ? "" : "'time_scale' takes a number";
                       },
                       [](Runner r, Step c) -> std::optional<std::string> {
                           platform::Engine& e = r.engine();
                           // Compares with a small fixed margin, so a scale rounded to single
                           // precision, such as 0.1 held as 0.1000000015, still matches.
                           if (std::fabs(e.timeScale() - c["time_scale"].get<double>()) < 1e-6)
                               return std::nullopt;
                           return platform::format_number(e.timeScale());
                       }});
    register_condition_kind("audio_paused", {[](Step c) -> std::string {
                                                 return c["audio_paused"].is_boolean()
                                                            ? ""
                                                            : "'audio_paused' takes true or false";
                                             },
                                             [](Runner r, Step c) -> std::optional<std::string> {
                                                 bool paused = r.engine().audio().paused();
                                                 if (paused == c["audio_paused"].get<bool>())
                                                     return std::nullopt;
                                                 return std::string(paused ? "true" : "false");
                                             }});
    register_condition_kind(
        "scene", {takes_string("scene"), [](Runner r, Step c) -> std::optional<std::string> {
                      const std::string& now = r.engine().scene_name();
                      if (now == c["scene"].get<std::string>()) return std::nullopt;
                      // The quotes keep an empty scene name visible in the message.
                      return "\"" + now + "\"";
                  }});
    register_condition_kind(
        "log",
        {takes_string("log"), [](Runner r, Step c) { return log_lines(r, c, true); }, {"count"}});
    // Takes no "count", since the check passes only on zero lines.
    register_condition_kind("no_log", {takes_string("no_log"),
                                       [](Runner r, Step c) { return log_lines(r, c, false); }});
    register_condition_kind("ads", {takes_string("ads"), ads, {"count"}});
    register_condition_kind("opened_url_contains",
                            {takes_string("opened_url_contains"), opened_url});
}

// The initializer does the registering during static initialization, so the tables behind the
// register functions must be usable that early. Nothing here is visible by name to other files, so
// this object file has to be linked in explicitly if it ever goes into a static library.
const bool registered = [] {
    // The order of the two calls is free: the waits look up their conditions when a step is
    // validated or run, not here.
    register_waits();
    register_conditions();
    return true;
}();

}  // namespace

}  // namespace app
