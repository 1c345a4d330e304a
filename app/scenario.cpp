/*
 * Checks a JSON scenario and plays it against a game, step by step, reporting the first failure.
 * Step and condition kinds live in two registries filled at program start; validation looks up
 * each verb there, and running looks it up again without checking, so validation has to come
 * first. Files named by steps_from are read and checked before the first step runs, then played
 * from memory. Frames played through Frame are counted, because recorded downloads are handed over
 * by frame number. Run creates and owns its game, whereas RunSteps borrows one that already
 * exists; both end in the same step loop. The status is 0 for a pass, 1 for a failed step and 2
 * for a bad file or a game or scene that does not start.
 */
#include "app/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>

#include "app/scenario_kinds.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/json_text.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/audio.h"
#include "platform/services/http.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// The registry is a local static because kinds are registered while namespace-scope objects are
// still being initialised, in no fixed order between source files. The first call creates the map,
// whoever makes it.
std::map<std::string, StepKind>& step_kinds() {
    static std::map<std::string, StepKind> m;
    return m;
}
std::map<std::string, ConditionKind>& condition_kinds() {
    static std::map<std::string, ConditionKind> m;
    return m;
}

// How deep "steps_from" files may refer to further files.
constexpr int kMaxIncludeDepth = 8;

bool has(const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
}

// Initialised with a constant, so it already holds true before any registration runs at program
// start.
bool modifiers_stale = true;

// Keys that may stand beside a step's verb: those some step kind takes, and "comment"; and those
// beside a condition's kind. Rebuilt after a registration.
struct ModifierSets {
    std::set<std::string> steps, conditions;
};
// The returned reference stays valid, but a registration makes the next call rewrite the sets
// behind it, so do not register kinds while walking one.
const ModifierSets& modifier_sets() {
    static ModifierSets sets;
    if (modifiers_stale) {
        // Steps may always carry a comment; the condition set has no such built-in entry.
        sets.steps = {"comment"};
        for (auto& [name, kind] : step_kinds())
            sets.steps.insert(kind.modifiers.begin(), kind.modifiers.end());
        sets.conditions.clear();
        for (auto& [name, kind] : condition_kinds())
            sets.conditions.insert(kind.modifiers.begin(), kind.modifiers.end());
        modifiers_stale = false;
    }
    return sets;
}
const std::set<std::string>& step_modifiers() {
    return modifier_sets().steps;
}
const std::set<std::string>& condition_modifiers() {
    return modifier_sets().conditions;
}

// Returns the first key that is not a modifier: with dt known as a modifier, a step holding frames
// and dt gives frames. A name that any kind lists as a modifier can therefore not serve as a verb
// in the same registry. Empty when only modifiers are present.
std::string verb_of(const Json& step, const std::set<std::string>& modifiers) {
    for (auto it = step.begin(); it != step.end(); ++it)
        if (!modifiers.count(it.key())) return it.key();
    return {};
}

// The types of the modifiers several step kinds share.
std::string check_shared_modifiers(const Json& step) {
    for (const char* key : {"component", "handler", "onto"})
        if (step.contains(key) && !step[key].is_string())
            return std::string("\"") + key + "\" takes a string";
    if (step.contains("timeout") && !is_wait(step["timeout"]))
        return "\"timeout\" takes a number of seconds from 0 to 86400 (a day)";
    if (step.contains("arg")) {
        const Json& a = step["arg"];
        if (!(a.is_number() || a.is_boolean() || a.is_string()))
            return "\"arg\" takes a number, true or false, or a string";
        if (a.is_number_integer() && !is_int32(a)) return "\"arg\" is beyond 32 bits";
    }
    return {};
}

// The order of the checks decides the message. A key that is neither the verb nor a modifier of
// any step kind counts as a second verb, so a misspelt modifier is reported as doing two things. A
// modifier that belongs to another kind gets past that test and is refused by the kind's own list.
// The kind's validator runs last and can rely on its verb being present.
std::string validate_step(const Json& step) {
    if (!step.is_object()) return "a step must be an object";
    const std::set<std::string>& modifiers = step_modifiers();
    std::string verb = verb_of(step, modifiers);
    if (verb.empty()) return "names nothing to do";
    for (auto it = step.begin(); it != step.end(); ++it)
        if (it.key() != verb && !modifiers.count(it.key()))
            return "does two things: '" + verb + "' and '" + it.key() + "'";
    auto found = step_kinds().find(verb);
    if (found == step_kinds().end()) return "unknown step '" + verb + "'";
    const StepKind& kind = found->second;
    for (auto it = step.begin(); it != step.end(); ++it)
        if (it.key() != verb && it.key() != "comment" && !has(kind.modifiers, it.key()))
            return "'" + verb + "' takes no \"" + it.key() + "\"";
    if (std::string err = check_shared_modifiers(step); !err.empty()) return err;
    return kind.validate(step);
}

// Stops at the first bad step. Indexes count from 0, as they do in the messages of a running
// scenario.
std::string validate_steps(const Json& list) {
    int index = 0;
    for (const Json& step : list) {
        if (std::string err = validate_step(step); !err.empty())
            return "step " + std::to_string(index) + ": " + err;
        ++index;
    }
    return {};
}

// The path and query of a URL (what a recorded download and its replay must agree on; the host
// and port of a loopback server change from run to run).
std::string path_of(const std::string& url) {
    // The search for the path starts 3 characters on, past the scheme's own slashes. A host with a
    // port followed by /promo/a.png gives /promo/a.png, a host with nothing after it gives a
    // single slash, and text without a scheme comes back whole.
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
    return start == std::string::npos ? std::string("/") : url.substr(start);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// For the files that register step kinds (scenario_kinds.h)
// ---------------------------------------------------------------------------------------------

std::string show(const Json& j) {
    return j.dump();
}

// True for an empty list as well, so a required length needs a check of its own.
bool all_numbers(const Json& j) {
    return std::all_of(j.begin(), j.end(), [](const Json& x) { return x.is_number(); });
}

// The counterpart of validate_step for conditions. Check looks the kind up without testing that it
// exists, so a condition has to pass here before it is checked.
std::string validate_condition(const Json& cond) {
    if (!cond.is_object()) return "a condition must be an object";
    const std::set<std::string>& modifiers = condition_modifiers();
    std::string kind = verb_of(cond, modifiers);
    if (kind.empty()) return "the condition names nothing to check";
    // verb_of stops at the first kind it meets, so a full count is needed to notice a second one.
    int kinds = 0;
    for (auto it = cond.begin(); it != cond.end(); ++it)
        if (!modifiers.count(it.key())) ++kinds;
    if (kinds > 1) return "a condition checks one thing";
    auto found = condition_kinds().find(kind);
    if (found == condition_kinds().end()) return "unknown condition '" + kind + "'";
    const ConditionKind& k = found->second;
    for (auto it = cond.begin(); it != cond.end(); ++it)
        if (it.key() != kind && !has(k.modifiers, it.key()))
            return "'" + kind + "' takes no \"" + it.key() + "\"";
    if (cond.contains("tolerance") && !cond["tolerance"].is_number())
        return "\"tolerance\" takes a number";
    if (cond.contains("count") && !cond["count"].is_number_integer())
        return "\"count\" takes an integer";
    if (cond.contains("count") && !is_int32(cond["count"])) return "\"count\" is beyond 32 bits";
    return k.validate(cond);
}

// Builds a validator for a step kind whose verb takes a string. The verb and the further check are
// captured by value because the returned function outlives this call. The further check runs only
// once the string is confirmed, and may be empty.
std::function<std::string(const Json&)> takes_path(const std::string& verb,
                                                   std::function<std::string(const Json&)> more) {
    return [verb, more = std::move(more)](const Json& step) -> std::string {
        if (!step[verb].is_string()) return "'" + verb + "' takes a string";
        return more ? more(step) : std::string();
    };
}

// The same construction for condition kinds: the type of the kind's value first, then the optional
// further check.
std::function<std::string(const Json&)> takes_string(const std::string& kind,
                                                     std::function<std::string(const Json&)> more) {
    return [kind, more = std::move(more)](const Json& cond) -> std::string {
        if (!cond[kind].is_string()) return "'" + kind + "' takes a string";
        return more ? more(cond) : std::string();
    };
}

bool plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Two dots are refused anywhere in the name, so a..b fails too, not just a step up to the
    // parent folder.
    if (name.find("..") != std::string::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would be
        // negative there, fall below 0x20 and be refused as control characters.
        return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 ||
               c == 0x7f;
    });
}

bool is_wait(const Json& j) {
    return j.is_number() && j.get<double>() >= 0 && j.get<double>() <= kLongestWait;
}

// Converts a time to whole frames. With dt 0.02, 0.045 seconds are 2.25 frames: rounding up gives
// 3, rounding to nearest gives 2. The 1e-9 taken off before the ceiling keeps a quotient that
// division left a hair above 7 from becoming 8.
long frames_in(double seconds, double dt, bool round_up) {
    const double n = round_up ? std::ceil(seconds / dt - 1e-9) : std::round(seconds / dt);
    // A dt small enough to make a day more frames than a long holds waits as long as it can.
    if (!(n < static_cast<double>(std::numeric_limits<long>::max())))
        return std::numeric_limits<long>::max();
    // The strict comparison above keeps this cast in range, since the largest 64-bit long rounds
    // up to 2^63 as a double. Being negated, it also catches NaN.
    return n > 0 ? static_cast<long>(n) : 0;
}

bool is_int32(const Json& j) {
    if (!j.is_number_integer()) return false;
    // Unsigned values are compared as unsigned. Read as a signed 64-bit number,
    // 18446744073709551615 would turn into -1 and pass.
    if (j.is_number_unsigned())
        return j.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    const std::int64_t v = j.get<std::int64_t>();
    return v >= std::numeric_limits<std::int32_t>::min() &&
           v <= std::numeric_limits<std::int32_t>::max();
}

bool parse_json_text(const std::string& text, const std::string& name, Json& out,
                     std::string& error) {
    // The scene files' reader: every failure, a number beyond double range too, has its line,
    // column and key.
    Json root;
    if (auto err = platform::parse_json_text(text, root)) {
        error = name + ": " + err->message + " at line " + std::to_string(err->line) + ", column " +
                std::to_string(err->column);
        if (!err->key.empty()) error += ", key \"" + err->key + "\"";
        return false;
    }
    // Assigned only after a full parse, so a failure leaves the caller's value as it was.
    out = std::move(root);
    return true;
}

bool read_json_file(const std::string& path, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    // Opening a directory for reading succeeds on some systems, so the stream's state alone does
    // not show that the path is a file.
    if (!in || fs::is_directory(path)) {
        error = path + ": cannot be read";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return parse_json_text(ss.str(), path, out, error);
}

// Registering a key again replaces its kind. The flag makes the next validation rebuild the
// modifier sets, without which the new kind's modifiers would be taken for second verbs.
void register_step_kind(const std::string& key, StepKind kind) {
    step_kinds()[key] = std::move(kind);
    modifiers_stale = true;
}
void register_condition_kind(const std::string& key, ConditionKind kind) {
    condition_kinds()[key] = std::move(kind);
    modifiers_stale = true;
}

ScenarioRunner::ScenarioRunner(std::ostream& out, RunOptions options)
    : out_(out), options_(std::move(options)) {}

ScenarioRunner::~ScenarioRunner() = default;

// The path has two uses in Run: it starts each message, and its folder is where the scenario's
// steps_from paths begin.
int ScenarioRunner::RunFile(const std::string& path) {
    Json data;
    std::string error;
    if (!read_json_file(path, data, error)) {
        out_ << error << "\n";
        return 2;
    }
    return Run(data, path);
}

// Returns the first problem found, or an empty text. RunSteps and load_included use it as well, so
// an included file may carry the other top-level keys; they are checked there, but only its steps
// are taken.
std::string ScenarioRunner::validate(const Json& data) {
    if (!data.is_object()) return "a scenario is a JSON object";
    static const std::set<std::string> top = {
        "scene", "dt", "fresh", "prefs", "ad_consent", "settings", "steps", "about", "downloads"};
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!top.count(it.key())) return "unknown key '" + it.key() + "'";
    if (data.contains("scene") && !data["scene"].is_string()) return "\"scene\" takes a name";
    // Zero is refused because frames_in divides by this value. A frames step may still give a dt
    // of 0 of its own, as it counts frames instead of dividing.
    if (data.contains("dt") && (!data["dt"].is_number() || data["dt"].get<double>() <= 0))
        return "\"dt\" takes a positive number";
    if (data.contains("fresh") && !data["fresh"].is_boolean())
        return "\"fresh\" takes true or false";
    if (data.contains("ad_consent") && !data["ad_consent"].is_boolean())
        return "\"ad_consent\" takes true or false";
    if (data.contains("prefs")) {
        if (!data["prefs"].is_object()) return "\"prefs\" takes an object of key -> integer";
        for (auto it = data["prefs"].begin(); it != data["prefs"].end(); ++it) {
            if (!it.value().is_number_integer())
                return "prefs: \"" + it.key() + "\" is not an integer";
            // The value is later read as an int for SetInt, so a larger one has to be stopped
            // here.
            if (!is_int32(it.value())) return "prefs: \"" + it.key() + "\" is beyond 32 bits";
        }
    }
    if (data.contains("settings") && !data["settings"].is_object())
        return "\"settings\" takes an object";
    if (data.contains("downloads")) {
        const Json& list = data["downloads"];
        if (!list.is_array()) return "\"downloads\" takes a list";
        int index = 0;
        for (const Json& d : list) {
            std::string at = "downloads: entry " + std::to_string(index++) + ": ";
            if (!d.is_object()) return at + "takes {\"frame\": N, \"transfer\": N, \"url\": U}";
            for (auto it = d.begin(); it != d.end(); ++it)
                if (it.key() != "frame" && it.key() != "transfer" && it.key() != "url")
                    return at + "unknown key '" + it.key() + "'";
            // Frames count from 1 because before_frame raises its counter before looking a frame
            // up; an entry for frame 0 would never be reached.
            if (!d.contains("frame") || !is_int32(d["frame"]) || d["frame"].get<int>() < 1)
                return at + "\"frame\" takes a frame number from 1";
            if (!d.contains("transfer") || !is_int32(d["transfer"]) || d["transfer"].get<int>() < 0)
                return at + "\"transfer\" takes a transfer number from 0";
            if (!d.contains("url") || !d["url"].is_string()) return at + "\"url\" takes a string";
        }
    }
    if (!data.contains("steps") || !data["steps"].is_array()) return "\"steps\" must be a list";
    return validate_steps(data["steps"]);
}

// Nothing is created until the scenario's own shape is accepted. The included files come after the
// game's creation, since the assets folder that bounds them is known only from the game.
int ScenarioRunner::Run(const Json& data, const std::string& name) {
    try {
        if (std::string err = validate(data); !err.empty()) {
            out_ << name << ": " << err << "\n";
            return 2;
        }
        // --- The game, on its own data folder. ---------------------------------------------
        AppOptions ao;
        ao.settings_file = options_.settings_file;
        // The fresh option wins over a given data folder: the folder is dropped from the options,
        // and an empty one in turn asks the game for a fresh start.
        ao.data_dir = options_.fresh ? std::string() : options_.data_dir;
        ao.fresh = ao.data_dir.empty();
        if (data.contains("settings")) {
            for (auto it = data["settings"].begin(); it != data["settings"].end(); ++it) {
                const Json& v = it.value();
                // A string goes in without its JSON quotes; other values are written as JSON text,
                // so true becomes key=true.
                std::string text = v.is_string() ? v.get<std::string>() : v.dump();
                ao.sets.push_back(it.key() + "=" + text);
            }
        }
        for (auto& s : options_.sets)
            ao.sets.push_back(s);
        std::string error;
        owned_ = GameApp::Create(ao, error);
        // The steps reach the game through this plain pointer, which lets the same code serve the
        // owned game here and the borrowed one in RunSteps.
        app_ = owned_.get();
        if (!app_) {
            out_ << name << ": " << error << "\n";
            return 2;
        }
        assets_dir_ = app_->assets_dir();
        std::string base = fs::path(name).parent_path().string();
        // A bare file name has no parent path, so its included files are looked up from the
        // current folder.
        base_dirs_ = {base.empty() ? std::string(".") : base};
        if (std::string err = load_included(data["steps"], base_dirs_.back(), 0); !err.empty()) {
            out_ << name << ": " << err << "\n";
            return 2;
        }
        platform::Engine& e = engine();
        dt_ = data.value("dt", 0.02);
        // An existing data folder is emptied: no progress and no consent decision on record.
        if (!ao.data_dir.empty() && data.value("fresh", true)) {
            // Reached also when the scenario says nothing, because fresh defaults to true: keeping
            // a folder's progress takes an explicit false. It stands after the loading of included
            // files, so a scenario refused there has not emptied the preferences.
            e.prefs().DeleteAll();
            e.prefs().Flush();
            e.storage().consent().Clear();
        }
        if (data.contains("prefs")) {
            // Written after the clearing, which would otherwise remove them, and before the scene
            // loads, so that its start can already read them.
            for (auto it = data["prefs"].begin(); it != data["prefs"].end(); ++it)
                e.prefs().SetInt(it.key(), it.value().get<int>());
            e.prefs().Flush();
        }
        if (data.contains("ad_consent")) e.storage().consent().Set(data["ad_consent"].get<bool>());
        // Has to precede the scene load: finished transfers must be held from the first one that
        // the scene starts.
        if (data.contains("downloads")) set_downloads(data["downloads"]);
        if (options_.print_log) {
            // The listener captures the runner, so the log must not call it once the runner is
            // gone. A line at 1.5 seconds is prefixed with 1.500, padded to nine characters.
            e.log().attach([this](const platform::LogLine& l) {
                char prefix[32];
                std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
                out_ << prefix << l.text << "\n";
            });
        }
        // The game's whole log counts, its start's lines (the storage's) too.
        log_start_ = 0;
        // Both marks are taken before the scene loads, so requests and opened URLs from the
        // loading lie after them.
        ads_start_ = e.ads().requests().size();
        urls_start_ = e.app().opened_urls().size();

        std::string scene = data.value("scene", std::string(kFirstScene));
        if (std::string err = e.load_scene_now(scene); !err.empty()) {
            out_ << name << ": " << err << "\n";
            return 2;
        }
        int status = steps(data["steps"], name);
        // The game quits whether the steps passed or not; their status is kept first and returned
        // after.
        app_->Quit();
        return status;
    } catch (const Json::exception& e) {
        // A shape the checks let through: still a bad file, never a crash.
        out_ << name << ": " << e.what() << "\n";
        return 2;
    }
}

// Plays steps on a running game without owning it or loading a scene, so the game has to outlive
// the calls that use it. Without a base folder, steps_from paths start at the assets folder.
int ScenarioRunner::RunSteps(GameApp& game, const Json& list, const std::string& name,
                             const std::string& base_dir) {
    app_ = &game;
    assets_dir_ = game.assets_dir();
    base_dirs_ = {base_dir.empty() ? assets_dir_ : base_dir};
    // Wrapping the bare list as a minimal scenario lets it go through the same validation as a
    // file.
    Json wrapped = {{"steps", list}};
    std::string err = validate(wrapped);
    if (err.empty()) err = load_included(list, base_dirs_.back(), 0);
    if (!err.empty()) {
        out_ << name << ": " << err << "\n";
        return 2;
    }
    // Unlike Run, which counts the log from its beginning, this starts each mark at the present
    // length, leaving behind what the game did before these steps.
    log_start_ = engine().log().lines().size();
    ads_start_ = engine().ads().requests().size();
    urls_start_ = engine().app().opened_urls().size();
    return steps(list, name);
}

// Stops at the first step that fails. Malformed steps return 2 and failed ones 1, so a caller can
// tell a bad file from a game that behaved differently.
int ScenarioRunner::steps(const Json& list, const std::string& name) {
    int index = 0;
    for (const Json& step : list) {
        std::string failure;
        // Cleared for each step of this list, so nothing one step kept there reaches the next.
        step_state_ = Json::object();
        try {
            failure = run_step(step);
        } catch (const Json::exception& e) {
            // A shape the checks let through: still a bad file, never a crash.
            out_ << name << ": step " << index << " " << show(step) << " is malformed: " << e.what()
                 << "\n";
            return 2;
        } catch (const MalformedStep& m) {
            out_ << name << ": step " << index << " " << show(step) << " is malformed: " << m.text
                 << "\n";
            return 2;
        }
        // A download that went wrong inside a frame has no return path of its own, so it is picked
        // up once the step is over. The step's own failure takes precedence.
        if (failure.empty() && !replay_error_.empty()) failure = replay_error_;
        if (!failure.empty()) {
            out_ << name << ": step " << index << " " << show(step) << " failed: " << failure
                 << "\n";
            return 1;
        }
        ++index;
    }
    // The count covers this list alone: a steps_from step adds 1, however many steps its file
    // holds.
    out_ << name << ": " << index << " steps passed\n";
    return 0;
}

// Gives the full path of an included file, or an empty text with the error set. Canonical paths
// have their dots and links resolved, so the folder test looks at where the file really is.
std::string ScenarioRunner::resolve_included(const std::string& base_dir, const std::string& path,
                                             std::string& error) const {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::path(base_dir) / path, ec);
    fs::path root = fs::weakly_canonical(fs::path(assets_dir_), ec);
    // The second call overwrites the error code of the first, whose failure then shows only as an
    // empty path.
    if (ec || full.empty()) {
        error = "'" + path + "' cannot be resolved";
        return {};
    }
    // Inside the assets folder: every component of the folder starts the path.
    auto [r, f] = std::mismatch(root.begin(), root.end(), full.begin(), full.end());
    // Comparing by component keeps a sibling such as assets2 from passing as part of assets, which
    // a comparison of text would allow. The second case covers a folder written with a trailing
    // slash, whose last component is empty.
    bool inside = r == root.end() || (std::next(r) == root.end() && r->empty());
    if (!inside) {
        error = "'" + path + "' lies outside the assets folder";
        return {};
    }
    return full.string();
}

// Walks a validated list and reads each file it refers to, then the files those refer to, each
// time from the folder of the file that names them. Contents are stored under the resolved path,
// so run_included must start from the same folders to find them. Errors gain a step number and
// file name at each level on the way out.
std::string ScenarioRunner::load_included(const Json& list, const std::string& base_dir,
                                          int depth) {
    for (size_t index = 0; index < list.size(); ++index) {
        const Json& step = list[index];
        auto fail = [&](const std::string& what) {
            return "step " + std::to_string(index) + ": " + what;
        };
        if (!step.is_object() || !step.contains("steps_from")) continue;
        const std::string rel = step["steps_from"].get<std::string>();
        std::string error;
        std::string path = resolve_included(base_dir, rel, error);
        if (path.empty()) return fail(error);
        // Has to come before the lookup of files already read: a file is stored before its own
        // steps are walked, so a loop would otherwise look like a harmless repeat.
        if (std::find(loading_.begin(), loading_.end(), path) != loading_.end())
            return fail("'" + rel + "' takes steps from itself");
        // The outermost list has depth 0, so a chain of 8 files is accepted, and a steps_from in
        // the eighth is refused.
        if (depth >= kMaxIncludeDepth)
            return fail("'" + rel + "': steps_from nests more than " +
                        std::to_string(kMaxIncludeDepth) + " files deep");
        // A file stored earlier was followed to its end without error, or loading would have
        // stopped there.
        if (included_.count(path)) continue;
        Json data;
        if (!read_json_file(path, data, error)) return fail(error);
        if (std::string err = validate(data); !err.empty()) return fail(rel + ": " + err);
        included_[path] = data["steps"];
        loading_.push_back(path);
        std::string err =
            load_included(data["steps"], fs::path(path).parent_path().string(), depth + 1);
        loading_.pop_back();
        if (!err.empty()) return fail(rel + ": " + err);
    }
    return {};
}

// Plays a stored file's steps through run_step. A failure is wrapped with this file's name and
// step index, so nested files give a chain that leads from the outer step to the inner one.
std::string ScenarioRunner::run_included(const Json& step) {
    const std::string rel = step["steps_from"].get<std::string>();
    std::string error;
    std::string path = resolve_included(base_dirs_.back(), rel, error);
    auto found = included_.find(path);
    if (path.empty() || found == included_.end()) return error.empty() ? rel + " not read" : error;
    base_dirs_.push_back(fs::path(path).parent_path().string());
    // Restores the base folder on each way out, exceptions included; otherwise later steps would
    // look for their files in the wrong folder.
    struct Pop {
        std::vector<std::string>& v;
        ~Pop() { v.pop_back(); }
    } pop{base_dirs_};
    int index = 0;
    for (const Json& s : found->second) {
        std::string failure;
        try {
            failure = run_step(s);
        } catch (const Json::exception& e) {
            // Rethrown as a different type to carry the file and step along. One thrown from a
            // file further in is not caught here, and reaches the step loop with its own text.
            throw MalformedStep{rel + ": step " + std::to_string(index) + " " + show(s) + ": " +
                                e.what()};
        }
        if (!failure.empty())
            return rel + ": step " + std::to_string(index) + " " + show(s) + " failed: " + failure;
        ++index;
    }
    return {};
}

void ScenarioRunner::set_downloads(const Json& list) {
    platform::Http& http = engine().http();
    // Tells the service to hold finished transfers; each then waits for the HandOver call in
    // before_frame.
    http.HoldFinished();
    for (const Json& d : list)
        downloads_.emplace(d["frame"].get<long>(), std::make_pair(d["transfer"].get<size_t>(),
                                                                  d["url"].get<std::string>()));
}

// Delivers the downloads recorded for the coming frame just before it is played, waiting in real
// time for those that have not finished. The counter rises first, as in the recorder, so both call
// the first frame 1.
void ScenarioRunner::before_frame() {
    ++frames_played_;
    auto [first, last] = downloads_.equal_range(frames_played_);
    if (first == last) return;
    platform::Http& http = engine().http();
    // As long as the slowest transfer may take, and a little more.
    const double wait = http.limits().connect_timeout_s + http.limits().total_timeout_s + 1;
    for (auto it = first; it != last; ++it) {
        const auto& [transfer, url] = it->second;
        std::string have;
        std::string err = http.WaitFinished(transfer, wait, &have);
        if (err.empty() && path_of(have) != path_of(url))
            err = "transfer " + std::to_string(transfer) + " is " + have + ", the recording had " +
                  url;
        if (!err.empty()) {
            // Only the first error is kept, as later ones may merely follow from it. The frame is
            // still played, without this transfer.
            if (replay_error_.empty())
                replay_error_ = "the download the recording saw finish at frame " +
                                std::to_string(frames_played_) + ": " + err;
            continue;
        }
        http.HandOver(transfer);
    }
}

void ScenarioRunner::Frame() {
    Frame(dt_);
}

// Every frame of a replay has to go through here. One played directly on the engine would not be
// counted, and later downloads would arrive a frame late.
void ScenarioRunner::Frame(double dt) {
    before_frame();
    engine().frame(dt);
    if (options_.after_frame) options_.after_frame();
}

// Finds an object by path, or returns null with a message for the scenario's author. The error is
// left alone on success.
platform::GameObject* ScenarioRunner::Resolve(const std::string& path, std::string& error) {
    int matches = 0;
    platform::GameObject* o = engine().FindAny(path, &matches);
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
    // Tested before the result, so an ambiguous first name is refused even if an object was found.
    // For Panel/Button with two objects named Panel, the message lists the paths of both.
    if (matches > 1) {
        error = "'" + head + "' names " + std::to_string(matches) + " objects; candidates:";
        for (platform::GameObject* c : engine().all_objects())
            if (c->name() == head) error += " " + c->transform().path();
        return nullptr;
    }
    if (!o) {
        error = "no object '" + path + "' in scene " + engine().scene_name();
        if (matches == 1) error += " (the first name exists; the rest of the path does not)";
        return nullptr;
    }
    return o;
}

// The lookup throws for an unknown verb, and the step loop does not catch that exception, so only
// validated steps may come here.
std::string ScenarioRunner::run_step(const Json& step) {
    std::string verb = verb_of(step, step_modifiers());
    return step_kinds().at(verb).run(*this, step);
}

std::optional<std::string> ScenarioRunner::Check(const Json& cond) {
    std::string kind = verb_of(cond, condition_modifiers());
    return condition_kinds().at(kind).check(*this, cond);
}

// --- The runner's own steps: time, and the steps of another file. -------------------------

struct RunnerSteps {
    // The step's own dt applies to its frames alone and leaves the runner's unchanged. A failed
    // download does not end the loop; it is reported after the last frame.
    static std::string frames(ScenarioRunner& r, const Json& step) {
        const int n = step["frames"].get<int>();
        const double dt = step.contains("dt") ? step["dt"].get<double>() : r.dt();
        for (int i = 0; i < n; ++i)
            r.Frame(dt);
        return {};
    }

    // Rounds to the nearest frame: at dt 0.02, 1 second plays 50 frames, and 0.009 seconds play
    // none.
    static std::string seconds(ScenarioRunner& r, const Json& step) {
        const long n = frames_in(step["seconds"].get<double>(), r.dt(), /*round_up=*/false);
        for (long i = 0; i < n; ++i)
            r.Frame();
        return {};
    }

    static void register_all();
};

// Each validator settles the type and range its run function depends on, since that function reads
// the values without looking again.
void RunnerSteps::register_all() {
    using Step = const Json&;
    register_step_kind("frames", {[](Step s) -> std::string {
                                      if (!s["frames"].is_number_integer())
                                          return "'frames' takes an integer";
                                      // A separate test because the count is read as an int next;
                                      // 3000000000 is an integer but would not fit.
                                      if (!is_int32(s["frames"]))
                                          return "'frames' is beyond 32 bits";
                                      if (s["frames"].get<int>() < 0)
                                          return "'frames' takes a count, 0 or more";
                                      if (s.contains("dt") &&
                                          (!s["dt"].is_number() || !(s["dt"].get<double>() >= 0)))
                                          return "\"dt\" takes a number of seconds, 0 or more";
                                      return {};
                                  },
                                  frames,
                                  {"dt"}});
    // Registered without modifiers, so a dt beside seconds is refused and the runner's own frame
    // length is used.
    register_step_kind("seconds", {[](Step s) -> std::string {
                                       if (!s["seconds"].is_number())
                                           return "'seconds' takes a number";
                                       if (!is_wait(s["seconds"]))
                                           return "'seconds' takes from 0 to 86400 (a day)";
                                       return {};
                                   },
                                   seconds});
    register_step_kind("steps_from", {[](Step s) -> std::string {
                                          const Json& v = s["steps_from"];
                                          // Only the form of the path is judged here. Whether it
                                          // stays inside the assets folder is decided by
                                          // resolve_included, once the base folder is known.
                                          if (!v.is_string() || v.get<std::string>().empty() ||
                                              fs::path(v.get<std::string>()).is_absolute())
                                              return "'steps_from' takes a path relative to this "
                                                     "file";
                                          return {};
                                      },
                                      [](ScenarioRunner& r, Step s) { return r.run_included(s); }});
}

namespace {
// The initialiser runs at program start, so these three kinds are registered without a call from
// elsewhere.
const bool runner_registered = [] {
    RunnerSteps::register_all();
    return true;
}();
}  // namespace

}  // namespace app
