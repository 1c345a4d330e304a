#pragma once
// Scenario files: the game played headless, step by step, the way a player and a tester would,
// with expectations that stop the run at the first one that fails. Exit status: 0 when every
// step passed, 1 at the first failing step, 2 when the file itself is bad.

#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/game_app.h"

namespace app {

using Json = nlohmann::json;

struct RunOptions {
    std::string data_dir;  // empty: a new temporary folder
    bool fresh = false;    // a new temporary folder even when the settings name one
    std::string settings_file;
    std::vector<std::string> sets;  // applied after the scenario's own settings
    bool print_log = true;
    // A window run: called after every frame (draw and present), and for a screenshot step
    // (returns an error text or empty). Unset in headless runs, where screenshot steps are skipped.
    std::function<void()> after_frame;
    std::function<std::string(const std::string& name)> screenshot;
};

class ScenarioRunner;

// A step kind: one entry of the runner's table. Each family registers its own from its file: the
// runner's (time, other files), the front end and UI's, the checks', the world's. A step is an
// object with one key naming its kind (the verb) and the modifiers the kind takes beside it;
// "comment" may stand beside any verb.
struct StepKind {
    // Checks the step's shape before anything runs; returns an error text or empty. Called after
    // the runner has checked that only this kind's modifiers stand beside the verb and that the
    // shared modifiers have their types ("component", "handler", "onto" text, "timeout" a
    // number, "arg" a number, true or false, or text).
    std::function<std::string(const Json& step)> validate;
    // Runs it; returns empty on success, else what was expected and what was found.
    std::function<std::string(ScenarioRunner&, const Json& step)> run;
    // The keys this kind takes beside its verb.
    std::vector<std::string> modifiers = {};
};
// A condition usable in "until" and "expect": returns nullopt when it holds, else what was found.
struct ConditionKind {
    std::function<std::string(const Json& cond)> validate;
    std::function<std::optional<std::string>(ScenarioRunner&, const Json& cond)> check;
    // The keys this condition takes beside its kind ("equals", "count", ...).
    std::vector<std::string> modifiers = {};
};
void register_step_kind(const std::string& key, StepKind kind);
// Thrown by a step's run when the file is bad in a way only the running game shows (a pointer
// off its screen, an object that the scene does not hold): the run ends with exit status 2,
// naming the step.
struct MalformedStep {
    std::string text;
};
void register_condition_kind(const std::string& key, ConditionKind kind);

// Whether `j` is an integer that fits 32 bits (a preference value, a count, an argument).
bool is_int32(const Json& j);

// Reads a scenario-shaped JSON file (comments allowed). On failure returns false and sets `error`
// to "PATH: what" (with the line and column where the JSON library gives a position); never
// throws.
bool read_json_file(const std::string& path, Json& out, std::string& error);
// The same from text; `name` is used in the message.
bool parse_json_text(const std::string& text, const std::string& name, Json& out,
                     std::string& error);

class ScenarioRunner {
  public:
    ScenarioRunner(std::ostream& out, RunOptions options);
    ~ScenarioRunner();

    // Runs a file; returns the exit status.
    int RunFile(const std::string& path);
    // Runs parsed data; `name` is used in messages.
    int Run(const Json& data, const std::string& name);
    // Runs a list of steps on a game that is already running (the autoplay's levels); returns
    // the exit status and leaves the game as the steps left it. "steps_from" paths are relative
    // to `base_dir` (empty: the assets folder).
    int RunSteps(GameApp& game, const Json& steps, const std::string& name,
                 const std::string& base_dir = {});
    // Checks a whole scenario's shape; empty when it is good.
    std::string validate(const Json& data);

    // --- For step kinds. ---------------------------------------------------------------------
    platform::Engine& engine() { return app_->engine(); }
    GameApp& app() { return *app_; }
    const RunOptions& options() const { return options_; }
    double dt() const { return dt_; }
    // One frame of `dt`, or of its own dt.
    void Frame();
    void Frame(double dt);
    // Frames played since the scenario began.
    long frames_played() const { return frames_played_; }
    // Tests a condition now: nullopt when it holds, else what was found.
    std::optional<std::string> Check(const Json& cond);
    // What a step's conditions keep while the step runs (where an object stood when it began);
    // empty at the start of each step.
    Json& step_state() { return step_state_; }
    // An object by path: "A/B/C" with A unique in the running scene. On failure returns null and
    // sets `error` (listing the candidates).
    platform::GameObject* Resolve(const std::string& path, std::string& error);
    // How many log lines, ad requests and opened URLs were there when the scenario began.
    size_t log_start() const { return log_start_; }
    size_t ads_start() const { return ads_start_; }
    size_t urls_start() const { return urls_start_; }

  private:
    friend struct RunnerSteps;
    int start_steps(const Json& list, const std::string& name);
    int steps(const Json& steps, const std::string& name);
    std::string run_step(const Json& step);
    // Reads every file that "steps_from" steps of `list` name (and those they name), checked.
    std::string load_included(const Json& list, const std::string& base_dir, int depth);
    std::string resolve_included(const std::string& base_dir, const std::string& path,
                                 std::string& error) const;
    std::string run_included(const Json& step);
    // Hands over each recorded download at the frame it finished in the recording.
    void set_downloads(const Json& list);
    void before_frame();

    std::ostream& out_;
    RunOptions options_;
    std::unique_ptr<GameApp> owned_;
    GameApp* app_ = nullptr;
    double dt_ = 0.02;
    size_t log_start_ = 0;
    size_t ads_start_ = 0;
    size_t urls_start_ = 0;
    long frames_played_ = 0;
    std::string assets_dir_;
    // The folder of the file whose steps run now (a stack: "steps_from" runs another file's).
    std::vector<std::string> base_dirs_;
    std::map<std::string, Json> included_;  // resolved path -> its steps
    std::vector<std::string> loading_;      // the files being read, outermost first
    // Recorded downloads: frame -> transfers handed over at its start, with their URLs.
    std::multimap<long, std::pair<size_t, std::string>> downloads_;
    std::string replay_error_;  // a recorded download that could not be handed over
    Json step_state_ = Json::object();
};

}  // namespace app
