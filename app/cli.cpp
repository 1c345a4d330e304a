/*
 * Turns the command line into one run of the program and its exit status. Main declares the
 * subcommands, gives each the shared options, parses, and then tests which one was chosen. The run
 * and window branches return early and pass their options on, while lint, scenes, dump, layout and
 * play share one GameApp created further down. Play has no test of its own: it is what remains at
 * the end.
 */
#include "app/cli.h"

#include <ostream>

#include <CLI/CLI.hpp>

#include "app/autoplay.h"
#include "app/game_app.h"
#include "app/layout.h"
#include "app/lint.h"
#include "app/scenario.h"
#include "app/window_main.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/log.h"

namespace app {

namespace {
// The options shared by the subcommands. add() binds them to these members by reference, so the
// instance must stay in place until parsing is over. One instance can serve every subcommand
// because only one of them is accepted per run.
struct Common {
    std::string data_dir, settings_file;
    std::vector<std::string> sets;
    bool fresh = false;
    void add(CLI::App& cmd, bool fresh_excludes_dir = false) {
        auto* dir =
            cmd.add_option("--data-dir", data_dir, "Data folder (default: the user's data folder)");
        // A path that does not exist is already a parse error here, so it ends with status 2
        // before a game is built.
        cmd.add_option("--settings", settings_file, "Settings file (JSON)")
            ->check(CLI::ExistingFile);
        cmd.add_option("--set", sets, "Override a setting: key=value (repeatable)");
        auto* flag = cmd.add_flag("--fresh", fresh,
                                  "Start with empty progress (a new temporary data folder)");
        // A scenario run on a named folder empties it itself (its "fresh"); both at once is a
        // contradiction.
        if (fresh_excludes_dir) flag->excludes(dir);
    }
    AppOptions options() const {
        AppOptions o;
        o.data_dir = data_dir;
        o.settings_file = settings_file;
        o.sets = sets;
        o.fresh = fresh;
        return o;
    }
};
}  // namespace

int Main(int argc, char** argv, std::ostream& out) {
    CLI::App cli{"Patrol Missions"};
    // Exactly one subcommand is needed; none at all is a parse error. The fall-through to play at
    // the end of Main relies on this.
    cli.require_subcommand(1);
    Common common;

    auto* play = cli.add_subcommand("play", "Play the whole game by itself and print a summary");
    // 0 means the whole game and is what stays when --level is not given. The range check starts
    // at 1, so 0 cannot be typed in.
    int level = 0;
    play->add_option("--level", level, "Play only this level (1-10)")->check(CLI::Range(1, 10));
    bool full_log = false;
    play->add_flag("--log", full_log, "Print the whole debug log, not only the flow lines");
    common.add(*play);

    auto* run =
        cli.add_subcommand("run", "Run a scenario file (exit 0 passed, 1 failed, 2 bad file)");
    std::string scenario;
    run->add_option("SCENARIO", scenario, "Scenario file")->required();
    bool run_window = false;
    // These defaults stand when the options are absent. Both are read only together with --window;
    // without it the size text is not even parsed.
    std::string run_size = "1280x720", screenshots_dir = "screenshots";
    run->add_flag("--window", run_window,
                  "Play it in a window at its fixed dt; screenshot steps write pictures");
    run->add_option("--size", run_size, "Window size WxH (with --window; default 1280x720)");
    run->add_option("--screenshots", screenshots_dir,
                    "Folder for screenshot steps (with --window; default screenshots/)");
    common.add(*run, /*fresh_excludes_dir=*/true);

    auto* window = cli.add_subcommand("window", "Play the game in a window");
    WindowArgs wa;
    std::string window_size = "1280x720";
    window->add_option("--scene", wa.scene, "First scene (default: the game's first scene)");
    window->add_option("--level", wa.level, "Straight into this level (1-10)")
        ->check(CLI::Range(1, 10));
    window->add_flag("--autoplay", wa.autoplay, "The autoplay plays in the window");
    window->add_option("--size", window_size, "Window size WxH (default 1280x720)");
    window->add_flag("--fullscreen", wa.fullscreen, "Fill the screen");
    window->add_option("--record", wa.record,
                       "Write the session to FILE.json as a scenario (patrol run replays it)");
    window
        ->add_option("--quit-after-frames", wa.quit_after_frames,
                     "Close after this many drawn frames (start-up checks)")
        ->check(CLI::NonNegativeNumber);
    common.add(*window);

    auto* lint = cli.add_subcommand("lint", "Load every shipped scene and report problems");
    common.add(*lint);

    auto* scenes = cli.add_subcommand("scenes", "List the shipped scenes");
    common.add(*scenes);

    auto* dump = cli.add_subcommand("dump", "Print a scene as loaded: objects, components, fields");
    std::string dump_scene_name;
    dump->add_option("SCENE", dump_scene_name, "Scene name")->required();
    common.add(*dump);

    auto* layout = cli.add_subcommand(
        "layout", "Print where every UI object of a scene sits after its first frame (JSON lines)");
    // An empty layout_size means no --size was given, and the gui.width and gui.height settings
    // decide.
    std::string layout_scene, layout_size;
    layout->add_option("SCENE", layout_scene, "Scene name")->required();
    layout->add_option("--size", layout_size,
                       "Screen size WxH in pixels (default: gui.width x gui.height)");
    common.add(*layout);

    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 also reports a help request by throwing, and exit() prints the text and returns 0
        // for it. Its various error codes are folded into 2, which keeps 1 free for a run that
        // started and failed.
        return cli.exit(e, out, out) == 0 ? 0 : 2;
    }

    if (*run) {
        // Copied by hand, as RunOptions is a separate type from AppOptions. A new shared option
        // has to be added here as well as in Common::options().
        RunOptions ro;
        ro.data_dir = common.data_dir;
        ro.fresh = common.fresh;
        ro.settings_file = common.settings_file;
        ro.sets = common.sets;
        if (run_window) {
            int w = 0, h = 0;
            if (!parse_size(run_size, w, h)) {
                out << "--size takes WxH, for example 1280x720\n";
                return 2;
            }
            return RunScenarioInWindow(scenario, ro, w, h, screenshots_dir, out);
        }
        ScenarioRunner runner(out, ro);
        return runner.RunFile(scenario);
    }
    if (*window) {
        // Unlike in the run branch, the size is always parsed, since the default text goes the
        // same way as a typed one.
        if (!parse_size(window_size, wa.width, wa.height)) {
            out << "--size takes WxH, for example 1280x720\n";
            return 2;
        }
        wa.app = common.options();
        return WindowMain(wa, out);
    }

    std::string error;
    AppOptions ao = common.options();
    if (*layout && !layout_size.empty()) {
        int w = 0, h = 0;
        if (!ParseScreenSize(layout_size, w, h)) {
            out << "--size: expected WxH, such as 1920x1080, found '" << layout_size << "'\n";
            return 2;
        }
        // Create applies the pairs in order, so appending these puts --size after any --set from
        // the user. With --set gui.width=800 --size 1920x1080 the last width applied is 1920.
        ao.sets.push_back("gui.width=" + std::to_string(w));
        ao.sets.push_back("gui.height=" + std::to_string(h));
    }
    if (*lint || *scenes || *dump || *layout) {
        // Nothing plays: no database file and no promotion server.
        ao.keep_storage_in_memory = true;
        ao.serve_promo = false;
    }
    // A bad settings file or override ends here with its message and status 2, the same as a bad
    // argument.
    auto game = GameApp::Create(ao, error);
    if (!game) {
        out << error << "\n";
        return 2;
    }
    if (*scenes) {
        for (auto& s : game->scenes())
            out << s << "\n";
        return 0;
    }
    if (*lint) return LintAll(*game, out);
    if (*layout) return PrintLayout(game->engine(), layout_scene, out);
    if (*dump) {
        // The scene is loaded but not started, so the dump shows it as loaded. PrintLayout
        // differs: it starts the scene and runs a frame, because it reports positions on screen.
        std::string err = game->engine().load_scene_now(dump_scene_name, /*start=*/false);
        if (!err.empty()) {
            out << err << "\n";
            return 2;
        }
        out << platform::dump_scene(game->engine()).dump(2) << "\n";
        return 0;
    }
    // Only play gets this far; the other subcommands have returned above.
    return Autoplay(*game, level, out, full_log ? PlayOutput::FullLog : PlayOutput::Flow);
}

}  // namespace app
