#include "app/scenario.h"

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>

#include "platform/gui/gui.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/audio.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

std::map<std::string, StepKind>& step_kinds() {
    static std::map<std::string, StepKind> m;
    return m;
}
std::map<std::string, ConditionKind>& condition_kinds() {
    static std::map<std::string, ConditionKind> m;
    return m;
}

// Keys that may stand beside a step's verb.
const std::set<std::string> kModifiers = {"timeout",   "value",   "to",  "onto",
                                          "component", "handler", "arg", "comment"};
const std::set<std::string> kCoreVerbs = {"frames",    "seconds", "click",      "call",
                                          "key",       "axis",    "set_active", "move",
                                          "gui_click", "until",   "expect"};
const std::set<std::string> kCoreConditions = {
    "active",       "inactive", "text", "fill",   "pref", "time_scale",
    "audio_paused", "scene",    "log",  "no_log", "ads",  "opened_url_contains"};
const std::set<std::string> kConditionModifiers = {"equals", "count", "tolerance", "volume"};

std::string show(const Json& j) {
    return j.dump();
}

std::string verb_of(const Json& step) {
    for (auto it = step.begin(); it != step.end(); ++it)
        if (!kModifiers.count(it.key())) return it.key();
    return {};
}

std::string condition_of(const Json& cond) {
    for (auto it = cond.begin(); it != cond.end(); ++it)
        if (!kConditionModifiers.count(it.key())) return it.key();
    return {};
}

std::string validate_condition(const Json& cond) {
    if (!cond.is_object()) return "a condition must be an object";
    std::string kind = condition_of(cond);
    if (kind.empty()) return "the condition names nothing to check";
    int kinds = 0;
    for (auto it = cond.begin(); it != cond.end(); ++it)
        if (!kConditionModifiers.count(it.key())) ++kinds;
    if (kinds > 1) return "a condition checks one thing";
    if (condition_kinds().count(kind)) return condition_kinds()[kind].validate(cond);
    if (!kCoreConditions.count(kind)) return "unknown condition '" + kind + "'";
    const Json& v = cond[kind];
    if (kind == "time_scale") return v.is_number() ? "" : "'time_scale' takes a number";
    if (kind == "audio_paused") return v.is_boolean() ? "" : "'audio_paused' takes true or false";
    if (!v.is_string()) return "'" + kind + "' takes a string";
    if (kind == "fill" && (!cond.contains("equals") || !cond["equals"].is_number()))
        return "'fill' needs a number \"equals\"";
    if (kind == "pref" && (!cond.contains("equals") || !cond["equals"].is_number_integer()))
        return "'pref' needs an integer \"equals\"";
    if (cond.contains("tolerance") && !cond["tolerance"].is_number())
        return "\"tolerance\" takes a number";
    if (kind == "log" && cond.contains("count") && !cond["count"].is_number_integer())
        return "\"count\" takes an integer";
    if (kind == "text" && (!cond.contains("equals") || !cond["equals"].is_string()))
        return "'text' needs a string \"equals\"";
    if (kind == "ads" && cond.contains("count") && !cond["count"].is_number_integer())
        return "\"count\" takes an integer";
    return {};
}

// The types of a core step's operand and modifiers, so that running it never meets a surprise.
std::string check_operands(const Json& step, const std::string& verb) {
    static const std::set<std::string> kPathVerbs = {"click", "call",       "key",
                                                     "axis",  "set_active", "move"};
    if (kPathVerbs.count(verb) && !step[verb].is_string()) return "'" + verb + "' takes a string";
    for (const char* key : {"component", "handler", "onto"})
        if (step.contains(key) && !step[key].is_string())
            return std::string("\"") + key + "\" takes a string";
    if (step.contains("timeout") && !step["timeout"].is_number())
        return "\"timeout\" takes a number of seconds";
    if (verb == "axis" && step.contains("value") && !step["value"].is_number())
        return "'axis' takes a number \"value\"";
    if (verb == "move" && step.contains("to") &&
        (!step["to"].is_array() || step["to"].size() != 3 ||
         !std::all_of(step["to"].begin(), step["to"].end(),
                      [](const Json& x) { return x.is_number(); })))
        return "'move' takes \"to\": [x, y, z]";
    if (verb == "gui_click" && step[verb].is_array() &&
        !std::all_of(step[verb].begin(), step[verb].end(),
                     [](const Json& x) { return x.is_number(); }))
        return "'gui_click' takes [x, y]";
    if (step.contains("arg") &&
        !(step["arg"].is_number() || step["arg"].is_boolean() || step["arg"].is_string()))
        return "\"arg\" takes a number, true or false, or a string";
    return {};
}

}  // namespace

void register_step_kind(const std::string& key, StepKind kind) {
    step_kinds()[key] = std::move(kind);
}
void register_condition_kind(const std::string& key, ConditionKind kind) {
    condition_kinds()[key] = std::move(kind);
}

ScenarioRunner::ScenarioRunner(std::ostream& out, RunOptions options)
    : out_(out), options_(std::move(options)) {}

ScenarioRunner::~ScenarioRunner() = default;

int ScenarioRunner::RunFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        out_ << path << ": cannot be read\n";
        return 2;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    Json data;
    try {
        data = Json::parse(ss.str(), nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        out_ << path << ": " << e.what() << "\n";
        return 2;
    }
    return Run(data, path);
}

std::string ScenarioRunner::validate(const Json& data) {
    if (!data.is_object()) return "a scenario is a JSON object";
    static const std::set<std::string> top = {"scene",      "dt",       "fresh", "prefs",
                                              "ad_consent", "settings", "steps", "about"};
    for (auto it = data.begin(); it != data.end(); ++it)
        if (!top.count(it.key())) return "unknown key '" + it.key() + "'";
    if (data.contains("scene") && !data["scene"].is_string()) return "\"scene\" takes a name";
    if (data.contains("dt") && (!data["dt"].is_number() || data["dt"].get<double>() <= 0))
        return "\"dt\" takes a positive number";
    if (data.contains("prefs")) {
        if (!data["prefs"].is_object()) return "\"prefs\" takes an object of key -> integer";
        for (auto it = data["prefs"].begin(); it != data["prefs"].end(); ++it)
            if (!it.value().is_number_integer())
                return "prefs: \"" + it.key() + "\" is not an integer";
    }
    if (data.contains("settings") && !data["settings"].is_object())
        return "\"settings\" takes an object";
    if (!data.contains("steps") || !data["steps"].is_array()) return "\"steps\" must be a list";
    int index = 0;
    for (const Json& step : data["steps"]) {
        auto fail = [&](const std::string& what) {
            return "step " + std::to_string(index) + ": " + what;
        };
        if (!step.is_object()) return fail("a step must be an object");
        std::string verb = verb_of(step);
        if (verb.empty()) return fail("names nothing to do");
        for (auto it = step.begin(); it != step.end(); ++it)
            if (it.key() != verb && !kModifiers.count(it.key()))
                return fail("does two things: '" + verb + "' and '" + it.key() + "'");
        if (auto err = check_operands(step, verb); !err.empty()) return fail(err);
        if (step_kinds().count(verb)) {
            std::string err = step_kinds()[verb].validate(step);
            if (!err.empty()) return fail(err);
        } else if (!kCoreVerbs.count(verb)) {
            return fail("unknown step '" + verb + "'");
        } else if (verb == "until" || verb == "expect") {
            std::string err = validate_condition(step[verb]);
            if (!err.empty()) return fail(err);
            if (verb == "until" && (!step.contains("timeout") || !step["timeout"].is_number()))
                return fail("'until' needs a \"timeout\" in seconds");
        } else if (verb == "frames" && !step[verb].is_number_integer()) {
            return fail("'frames' takes an integer");
        } else if (verb == "seconds" && !step[verb].is_number()) {
            return fail("'seconds' takes a number");
        } else if (verb == "call" && (!step.contains("component") || !step.contains("handler"))) {
            return fail("'call' needs \"component\" and \"handler\"");
        } else if (verb == "key" && platform::key_from_name(step[verb].get<std::string>()) ==
                                        platform::KeyCode::None) {
            return fail("unknown key '" + step[verb].get<std::string>() + "'");
        } else if ((verb == "axis") && !step.contains("value")) {
            return fail("'axis' needs a \"value\"");
        } else if (verb == "set_active" &&
                   (!step.contains("value") || !step["value"].is_boolean())) {
            return fail("'set_active' needs a boolean \"value\"");
        } else if (verb == "move" && !step.contains("to") && !step.contains("onto")) {
            return fail("'move' needs \"to\" or \"onto\"");
        } else if (verb == "gui_click" && (!step[verb].is_array() || step[verb].size() != 2)) {
            return fail("'gui_click' takes [x, y]");
        }
        ++index;
    }
    return {};
}

int ScenarioRunner::Run(const Json& data, const std::string& name) {
    if (std::string err = validate(data); !err.empty()) {
        out_ << name << ": " << err << "\n";
        return 2;
    }
    // --- The game, on its own data folder. -------------------------------------------------
    AppOptions ao;
    ao.settings_file = options_.settings_file;
    ao.data_dir = options_.data_dir;
    ao.fresh = options_.data_dir.empty();
    if (data.contains("settings")) {
        for (auto it = data["settings"].begin(); it != data["settings"].end(); ++it) {
            const Json& v = it.value();
            std::string text = v.is_string() ? v.get<std::string>() : v.dump();
            ao.sets.push_back(it.key() + "=" + text);
        }
    }
    for (auto& s : options_.sets)
        ao.sets.push_back(s);
    std::string error;
    owned_ = GameApp::Create(ao, error);
    app_ = owned_.get();
    if (!app_) {
        out_ << name << ": " << error << "\n";
        return 2;
    }
    platform::Engine& e = engine();
    dt_ = data.value("dt", 0.02);
    if (!options_.data_dir.empty() && data.value("fresh", true)) {
        e.prefs().DeleteAll();
        e.prefs().Flush();
    }
    if (data.contains("prefs")) {
        for (auto it = data["prefs"].begin(); it != data["prefs"].end(); ++it)
            e.prefs().SetInt(it.key(), it.value().get<int>());
        e.prefs().Flush();
    }
    if (data.contains("ad_consent")) e.storage().consent().Set(data["ad_consent"].get<bool>());
    if (options_.print_log) {
        e.log().set_sink([this](const platform::LogLine& l) {
            char prefix[32];
            std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
            out_ << prefix << l.text << "\n";
        });
    }
    log_start_ = e.log().lines().size();
    ads_start_ = e.ads().requests().size();
    urls_start_ = e.app().opened_urls().size();

    std::string scene = data.value("scene", std::string(kFirstScene));
    if (std::string err = e.load_scene_now(scene); !err.empty()) {
        out_ << name << ": " << err << "\n";
        return 2;
    }
    int status = steps(data["steps"], name);
    app_->Quit();
    return status;
}

int ScenarioRunner::RunSteps(GameApp& game, const Json& list, const std::string& name) {
    app_ = &game;
    Json wrapped = {{"steps", list}};
    if (std::string err = validate(wrapped); !err.empty()) {
        out_ << name << ": " << err << "\n";
        return 2;
    }
    log_start_ = engine().log().lines().size();
    ads_start_ = engine().ads().requests().size();
    urls_start_ = engine().app().opened_urls().size();
    return steps(list, name);
}

int ScenarioRunner::steps(const Json& list, const std::string& name) {
    int index = 0;
    for (const Json& step : list) {
        std::string failure;
        try {
            failure = run_step(step);
        } catch (const Json::exception& e) {
            // A shape the checks let through: still a bad file, never a crash.
            out_ << name << ": step " << index << " " << show(step) << " is malformed: " << e.what()
                 << "\n";
            return 2;
        }
        if (!failure.empty()) {
            out_ << name << ": step " << index << " " << show(step) << " failed: " << failure
                 << "\n";
            return 1;
        }
        ++index;
    }
    out_ << name << ": " << index << " steps passed\n";
    return 0;
}

void ScenarioRunner::Frame() {
    engine().frame(dt_);
    if (options_.after_frame) options_.after_frame();
}

platform::GameObject* ScenarioRunner::Resolve(const std::string& path, std::string& error) {
    int matches = 0;
    platform::GameObject* o = engine().FindAny(path, &matches);
    size_t slash = path.find('/');
    std::string head = path.substr(0, slash);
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

std::string ScenarioRunner::run_step(const Json& step) {
    platform::Engine& e = engine();
    std::string verb = verb_of(step);
    const Json& v = step[verb];
    std::string err;
    if (auto it = step_kinds().find(verb); it != step_kinds().end())
        return it->second.run(*this, step);
    if (verb == "frames") {
        for (int i = 0; i < v.get<int>(); ++i)
            Frame();
    } else if (verb == "seconds") {
        long n = std::lround(v.get<double>() / dt_);
        for (long i = 0; i < n; ++i)
            Frame();
    } else if (verb == "click") {
        platform::GameObject* o = Resolve(v.get<std::string>(), err);
        if (!o && v.get<std::string>().find('/') == std::string::npos) {
            // A bare name may also be one unique among the active objects.
            std::vector<platform::GameObject*> live;
            for (platform::GameObject* c : e.all_objects())
                if (c->name() == v.get<std::string>() && c->activeInHierarchy()) live.push_back(c);
            if (live.size() == 1) o = live[0];
        }
        if (!o) return err;
        if (!o->activeInHierarchy()) return "'" + v.get<std::string>() + "' is not active";
        auto* b = o->GetComponent<platform::Button>();
        if (!b) return "'" + v.get<std::string>() + "' carries no button";
        b->Click();  // a switched-off button takes no tap, as on a device
    } else if (verb == "call") {
        std::string type = step["component"].get<std::string>();
        std::string handler = step["handler"].get<std::string>();
        platform::Component* target = nullptr;
        if (v.get<std::string>() == "*") {
            for (platform::GameObject* o : e.all_objects()) {
                if (!o->activeInHierarchy()) continue;
                for (auto& c : o->components())
                    if (c->type().name == type && !target) target = c.get();
            }
            if (!target) return "no active " + type + " in scene " + e.scene_name();
        } else {
            platform::GameObject* o = Resolve(v.get<std::string>(), err);
            if (!o) return err;
            for (auto& c : o->components())
                if (c->type().name == type && !target) target = c.get();
            if (!target) return "'" + v.get<std::string>() + "' has no " + type;
        }
        const platform::TypeInfo::Handler* h = target->type().handler(handler);
        if (!h) return type + " has no handler '" + handler + "'";
        platform::Value arg;
        if (step.contains("arg")) {
            const Json& a = step["arg"];
            if (a.is_boolean())
                arg = a.get<bool>();
            else if (a.is_number_integer())
                arg = a.get<int>();
            else if (a.is_number())
                arg = a.get<float>();
            else if (a.is_string())
                arg = a.get<std::string>();
        }
        (*h)(*target, arg);
    } else if (verb == "key") {
        e.input().PressNextFrame(platform::key_from_name(v.get<std::string>()));
    } else if (verb == "axis") {
        e.input().SetAxis(v.get<std::string>(), step["value"].get<float>());
    } else if (verb == "set_active") {
        platform::GameObject* o = Resolve(v.get<std::string>(), err);
        if (!o) return err;
        o->SetActive(step["value"].get<bool>());
    } else if (verb == "move") {
        platform::GameObject* o = Resolve(v.get<std::string>(), err);
        if (!o) return err;
        if (step.contains("to")) {
            const Json& p = step["to"];
            o->transform().set_position({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
        } else {
            platform::GameObject* target = Resolve(step["onto"].get<std::string>(), err);
            if (!target) return err;
            o->transform().set_position(target->transform().position());
        }
    } else if (verb == "gui_click") {
        e.gui().ClickAt({v[0].get<float>(), v[1].get<float>()});
    } else if (verb == "until") {
        return until(step);
    } else if (verb == "expect") {
        if (auto found = check(v)) return "expected " + show(v) + ", found " + *found;
    }
    return {};
}

std::string ScenarioRunner::until(const Json& step) {
    const Json& cond = step["until"];
    double timeout = step["timeout"].get<double>();
    long max_frames = std::lround(std::ceil(timeout / dt_ - 1e-9));
    std::optional<std::string> found = check(cond);
    for (long i = 0; found && i < max_frames; ++i) {
        Frame();
        found = check(cond);
    }
    if (found)
        return "waited " + show(step["timeout"]) + " s for " + show(cond) + ", found " + *found;
    return {};
}

std::optional<std::string> ScenarioRunner::check(const Json& cond) {
    platform::Engine& e = engine();
    std::string kind = condition_of(cond);
    if (auto it = condition_kinds().find(kind); it != condition_kinds().end())
        return it->second.check(*this, cond);
    const Json& v = cond[kind];
    std::string err;
    auto object = [&](platform::GameObject*& o) {
        o = Resolve(v.get<std::string>(), err);
        return o != nullptr;
    };
    platform::GameObject* o = nullptr;
    if (kind == "active" || kind == "inactive") {
        if (!object(o)) return err;
        bool want = kind == "active";
        if (o->activeInHierarchy() == want) return std::nullopt;
        return std::string(o->activeInHierarchy() ? "active" : "inactive");
    }
    if (kind == "text") {
        if (!object(o)) return err;
        auto* t = o->GetComponent<platform::Text>();
        if (!t) return std::string("no text label on it");
        if (t->text == cond["equals"].get<std::string>()) return std::nullopt;
        return "\"" + t->text + "\"";
    }
    if (kind == "fill") {
        if (!object(o)) return err;
        auto* img = o->GetComponent<platform::Image>();
        if (!img) return std::string("no image on it");
        double tol = cond.value("tolerance", 1e-4);
        if (std::fabs(img->fillAmount - cond["equals"].get<double>()) <= tol) return std::nullopt;
        return platform::format_number(img->fillAmount);
    }
    if (kind == "pref") {
        std::string key = v.get<std::string>();
        if (!e.prefs().HasKey(key)) return std::string("no such key in the store");
        int have = e.prefs().GetInt(key, 0);
        if (have == cond["equals"].get<int>()) return std::nullopt;
        return std::to_string(have);
    }
    if (kind == "time_scale") {
        if (std::fabs(e.timeScale() - v.get<double>()) < 1e-6) return std::nullopt;
        return platform::format_number(e.timeScale());
    }
    if (kind == "audio_paused") {
        if (e.audio().paused() == v.get<bool>()) return std::nullopt;
        return std::string(e.audio().paused() ? "true" : "false");
    }
    if (kind == "scene") {
        if (e.scene_name() == v.get<std::string>()) return std::nullopt;
        return "\"" + e.scene_name() + "\"";
    }
    if (kind == "log" || kind == "no_log") {
        std::string text = v.get<std::string>();
        int count = 0;
        const auto& lines = e.log().lines();
        for (size_t i = log_start_; i < lines.size(); ++i)
            if (lines[i].text == text) ++count;
        if (kind == "no_log") {
            if (count == 0) return std::nullopt;
            return std::to_string(count) + " such lines";
        }
        if (cond.contains("count") ? count == cond["count"].get<int>() : count > 0)
            return std::nullopt;
        return std::to_string(count) + " such lines";
    }
    if (kind == "ads") {
        std::string ad = v.get<std::string>();
        int count = 0;
        const auto& reqs = e.ads().requests();
        for (size_t i = ads_start_; i < reqs.size(); ++i)
            if (reqs[i].kind == ad) ++count;
        if (cond.contains("count") ? count == cond["count"].get<int>() : count > 0)
            return std::nullopt;
        return std::to_string(count) + " requests";
    }
    if (kind == "opened_url_contains") {
        const auto& urls = e.app().opened_urls();
        for (size_t i = urls_start_; i < urls.size(); ++i)
            if (urls[i].find(v.get<std::string>()) != std::string::npos) return std::nullopt;
        std::string seen;
        for (size_t i = urls_start_; i < urls.size(); ++i)
            seen += " " + urls[i];
        return "opened:" + (seen.empty() ? std::string(" none") : seen);
    }
    return "unknown condition '" + kind + "'";
}

}  // namespace app
