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
    std::string settings_file;
    std::vector<std::string> sets;  // applied after the scenario's own settings
    bool print_log = true;
    // A window run: called after every frame (draw and present), and for a screenshot step
    // (returns an error text or empty). Unset in headless runs, where screenshot steps are skipped.
    std::function<void()> after_frame;
    std::function<std::string(const std::string& name)> screenshot;
};

class ScenarioRunner;

// A step kind or condition beyond the core ones (the world layer adds drive, walk, inside...).
struct StepKind {
    // Checks the step's shape before anything runs; returns an error text or empty.
    std::function<std::string(const Json& step)> validate;
    // Runs it; returns empty on success, else what was expected and what was found.
    std::function<std::string(ScenarioRunner&, const Json& step)> run;
};
// A condition usable in "until" and "expect": returns nullopt when it holds, else what was found.
struct ConditionKind {
    std::function<std::string(const Json& cond)> validate;
    std::function<std::optional<std::string>(ScenarioRunner&, const Json& cond)> check;
};
void register_step_kind(const std::string& key, StepKind kind);
void register_condition_kind(const std::string& key, ConditionKind kind);

class ScenarioRunner {
  public:
    ScenarioRunner(std::ostream& out, RunOptions options);
    ~ScenarioRunner();

    // Runs a file; returns the exit status.
    int RunFile(const std::string& path);
    // Runs parsed data; `name` is used in messages.
    int Run(const Json& data, const std::string& name);
    // Runs a list of steps on a game that is already running (the autoplay's levels); returns
    // the exit status and leaves the game as the steps left it.
    int RunSteps(GameApp& game, const Json& steps, const std::string& name);
    // Checks a whole scenario's shape; empty when it is good.
    std::string validate(const Json& data);

    // --- For step kinds. ---------------------------------------------------------------------
    platform::Engine& engine() { return app_->engine(); }
    GameApp& app() { return *app_; }
    const RunOptions& options() const { return options_; }
    double dt() const { return dt_; }
    // One frame of `dt`.
    void Frame();
    // An object by path: "A/B/C" with A unique in the running scene. On failure returns null and
    // sets `error` (listing the candidates).
    platform::GameObject* Resolve(const std::string& path, std::string& error);
    // How many log lines and ad requests were there when the scenario began.
    size_t log_start() const { return log_start_; }

  private:
    int steps(const Json& steps, const std::string& name);
    std::string run_step(const Json& step);
    std::optional<std::string> check(const Json& cond);
    std::string until(const Json& step);

    std::ostream& out_;
    RunOptions options_;
    std::unique_ptr<GameApp> owned_;
    GameApp* app_ = nullptr;
    double dt_ = 0.02;
    size_t log_start_ = 0;
    size_t ads_start_ = 0;
    size_t urls_start_ = 0;
};

}  // namespace app
