#include "app/autoplay.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/game_app.h"
#include "app/scenario.h"
#include "gameplay/game_manager.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/json_text.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"
#include "progress/preferences.h"

namespace app {

namespace {

constexpr int kLevels = 10;
constexpr const char* kGamePlay = "GamePlay";

// Called after every frame of the autoplay (a window draws there); empty headless.
std::function<void()> g_after_frame;
// What the running autoplay prints.
PlayOutput g_output = PlayOutput::Flow;

void frame(platform::Engine& e) {
    e.frame(0.02);
    if (g_after_frame) g_after_frame();
}

bool read_json(const std::string& path, Json& out, std::ostream& err) {
    std::string error;
    if (!read_json_file(path, out, error)) {
        err << error << "\n";
        return false;
    }
    if (!out.is_object() || !out.contains("steps")) {
        err << path << ": holds no \"steps\"\n";
        return false;
    }
    return true;
}

// One line of output, prefixed with the game time as the log's lines are.
void print_timed(std::ostream& out, double time, std::string_view text) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%9.3f ", time);
    out << prefix << text << "\n";
}

// Runs a file of steps on the running game; the runner reports its result (or the failing
// step) itself, and that is printed with the time it ended at.
bool run_script(GameApp& game, const std::string& path, std::ostream& out) {
    std::ostringstream said;
    bool passed = false;
    Json data;
    if (read_json(path, data, said)) {
        RunOptions options;
        options.print_log = false;  // the autoplay's own sink prints it
        options.after_frame = g_after_frame;
        ScenarioRunner runner(said, options);
        // Named as the assets folder knows it, so the output reads the same on every machine.
        std::string shown = std::filesystem::path(path).parent_path().filename().string() + "/" +
                            std::filesystem::path(path).filename().string();
        passed = runner.RunSteps(game, data["steps"], shown,
                                 std::filesystem::path(path).parent_path().string()) == 0;
    }
    if (passed && g_output == PlayOutput::Quiet) return passed;
    std::istringstream lines(said.str());
    for (std::string line; std::getline(lines, line);)
        print_timed(out, game.engine().time(), line);
    return passed;
}

// Frames until `ready` holds, for at most `seconds` of unscaled time.
template <class F>
bool frames_until(platform::Engine& e, double seconds, F ready) {
    for (int i = 0; i < static_cast<int>(seconds / 0.02); ++i) {
        if (ready()) return true;
        frame(e);
    }
    return ready();
}

bool gameplay_running(platform::Engine& e) {
    return e.scene_name() == kGamePlay && e.pending_scene().empty() &&
           game::GameManager::instance != nullptr;
}

// Plays one level of the running gameplay scene with its steps and reads how it ended.
LevelResult play_level(GameApp& game, int level, std::ostream& out) {
    platform::Engine& e = game.engine();
    LevelResult r;
    r.level = level;
    const double start = e.time();
    const size_t log_start = e.log().lines().size();
    const std::string path =
        game.assets_dir() + "/autoplay/level" + std::to_string(level) + ".json";
    run_script(game, path, out);
    // The first report decides, and only the success flow writes "Level Complete".
    bool success_flow = false;
    const auto& lines = e.log().lines();
    for (size_t i = log_start; i < lines.size(); ++i)
        if (lines[i].text == "Level Complete") success_flow = true;
    game::GameManager* gm = game::GameManager::instance;
    if (success_flow) {
        r.ending = "completed";
    } else if (gm && gm->isOver) {
        r.ending = "lost";
    } else {
        r.ending = "unfinished";
    }
    r.game_seconds = e.time() - start;
    return r;
}

// Leaves a completed level through the completion panel's next button and waits for the next
// gameplay scene to run.
bool next_level(platform::Engine& e, std::ostream& out) {
    game::GameManager* gm = game::GameManager::instance;
    platform::GameObject* next = gm ? gm->nextButton.get() : nullptr;
    platform::Button* button = next ? next->GetComponent<platform::Button>() : nullptr;
    if (!button || !next->activeInHierarchy()) {
        print_timed(out, e.time(), "autoplay: the completion panel's next button is not there");
        return false;
    }
    // A tap at its middle, as a player's, through the same hit test.
    const platform::Gui& gui = e.gui();
    if (std::optional<platform::Rect> rect =
            platform::ScreenRect(*next, gui.screen_width(), gui.screen_height()))
        e.input().QueueTap(rect->center());
    frame(e);
    if (!frames_until(e, 30, [&] { return gameplay_running(e) && e.timeScale() == 0; })) {
        print_timed(out, e.time(),
                    "autoplay: the next level did not start (scene " + e.scene_name() + ")");
        return false;
    }
    return true;
}

}  // namespace

int AutoplayResult::exit_status() const {
    if (!front_end_ok) return 1;
    if (levels.empty()) return 1;
    for (const LevelResult& l : levels)
        if (l.ending != "completed") return 1;
    return 0;
}

bool IsFlowLine(std::string_view text) {
    if (text == "Level Complete" || text == "Level Complete Fun" || text == "Game Over Fun")
        return true;
    constexpr std::string_view kLevel = "level ";
    if (text.substr(0, kLevel.size()) != kLevel || text.size() == kLevel.size()) return false;
    const std::string_view number = text.substr(kLevel.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

AutoplayResult RunAutoplay(GameApp& game, int level, std::ostream& out, PlayOutput output,
                           const std::function<void()>& after_frame) {
    g_after_frame = after_frame;
    g_output = output;
    struct Reset {
        ~Reset() {
            g_after_frame = nullptr;
            g_output = PlayOutput::Flow;
        }
    } reset;
    platform::Engine& e = game.engine();
    e.log().attach([&out, output](const platform::LogLine& l) {
        if (output == PlayOutput::FullLog || (output == PlayOutput::Flow && IsFlowLine(l.text)))
            print_timed(out, l.time, l.text);
    });
    AutoplayResult result;
    int first = 1, last = kLevels;
    if (level == 0) {
        // The whole game: the front end's steps take it from the splash into level 1.
        if (std::string err = e.load_scene_now(kFirstScene); !err.empty()) {
            out << err << "\n";
            result.front_end_ok = false;
        } else {
            std::string script = game.assets_dir() + "/autoplay/front_end.json";
            result.front_end_ok = run_script(game, script, out) &&
                                  frames_until(e, 30, [&] { return gameplay_running(e); });
            if (!result.front_end_ok)
                print_timed(out, e.time(), "autoplay: the front end did not reach GamePlay");
        }
    } else {
        // One level: selected and unlocked, as the level selection would leave it.
        game::Preferences& prefs = game::Preferences::Instance();
        prefs.SetLevel(level);
        if (prefs.LevelUnlock() < level) prefs.SetLevelUnlock(level);
        first = last = level;
        if (std::string err = e.load_scene_now(kGamePlay); !err.empty()) {
            out << err << "\n";
            result.front_end_ok = false;
        }
    }
    if (result.front_end_ok) {
        for (int n = first; n <= last; ++n) {
            result.levels.push_back(play_level(game, n, out));
            if (result.levels.back().ending != "completed") break;
            if (n < last && !next_level(e, out)) break;
        }
    }
    result.level_unlock = game::Preferences::Instance().LevelUnlock();
    game.Quit();
    return result;
}

std::string Summary(const AutoplayResult& r, long long frames, double game_time) {
    std::ostringstream out;
    char seconds[32];
    out << "summary:\n";
    for (const LevelResult& l : r.levels) {
        std::snprintf(seconds, sizeof seconds, "%.2f", l.game_seconds);
        out << "  level " << l.level << ": " << l.ending << ", " << seconds << " s of game time\n";
    }
    if (!r.front_end_ok) out << "  front end: did not reach the gameplay scene\n";
    const size_t played = r.levels.size();
    const auto completed = static_cast<size_t>(
        std::count_if(r.levels.begin(), r.levels.end(),
                      [](const LevelResult& l) { return l.ending == "completed"; }));
    out << "  ";
    if (played == kLevels && completed == played)
        out << "All " << kLevels << " levels completed";
    else
        out << played << (played == 1 ? " level" : " levels") << " played, " << completed
            << " completed";
    std::snprintf(seconds, sizeof seconds, "%.2f", game_time);
    out << "; " << frames << (frames == 1 ? " frame, " : " frames, ") << seconds
        << " s of game time; highest unlocked: " << r.level_unlock << "\n";
    return out.str();
}

int Autoplay(GameApp& game, int level, std::ostream& out, PlayOutput output,
             const std::function<void()>& after_frame) {
    AutoplayResult r = RunAutoplay(game, level, out, output, after_frame);
    platform::Engine& e = game.engine();
    out << Summary(r, e.frame_count(), e.time());
    return r.exit_status();
}

}  // namespace app
