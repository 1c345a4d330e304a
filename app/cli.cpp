/*
 * Turns the command line into one verb's work and an exit status. Main builds a Verbs, whose
 * constructor binds each option to a field, and then passes it through three stages: parse,
 * run_playing_verbs and run_headless_verbs. The first two return a status when they have settled
 * the matter and nullopt when the next stage must go on, so their order decides which verbs the
 * last one can still meet. Text for the user goes to the stream the caller gave, errors included,
 * and a command line that can't be used ends in status 2.
 */
#include "app/cli.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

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

// The options every verb takes: where the settings come from.
struct Common {
    // Empty strings mean the option was not given. GameApp::Create then reads no settings file,
    // and takes the data folder from the settings, or makes a temporary one when `fresh` is set.
    std::string data_dir, settings_file;
    std::vector<std::string> sets;
    bool fresh = false;
    void add_settings(CLI::App& cmd) {
        // A missing file fails while the line is being parsed, so the user gets the verb's usage
        // and status 2 before any game is made.
        cmd.add_option("--settings", settings_file, "Settings file (JSON)")
            ->check(CLI::ExistingFile);
        cmd.add_option("--set", sets, "Override a setting: key=value (repeatable)");
    }
    // The verbs that play keep progress in a data folder. `dir_default` says where it is when
    // none is named; --fresh and --data-dir together are a contradiction.
    void add_data(CLI::App& cmd, const char* dir_help) {
        auto* dir = cmd.add_option("--data-dir", data_dir, dir_help);
        cmd.add_flag("--fresh", fresh, "Start with empty progress (a new temporary data folder)")
            ->excludes(dir);
    }
    // Fields of AppOptions not copied here keep their defaults, storage on disk and the promotion
    // server on; run_headless_verbs changes those two itself. The run verb does not come through
    // here but fills a RunOptions by hand, so a new common option has to be copied in both places.
    AppOptions options() const {
        AppOptions o;
        o.data_dir = data_dir;
        o.settings_file = settings_file;
        o.sets = sets;
        o.fresh = fresh;
        return o;
    }
};

// The verb the command line names, or the program itself when it names none.
const CLI::App* named_verb(const CLI::App& cli) {
    // Called without a filter, get_subcommands lists just the subcommands met on the command line,
    // which is why this also works after a parse that failed halfway through a verb's options.
    for (const CLI::App* sub : cli.get_subcommands())
        if (sub->parsed() > 0) return sub;
    return &cli;
}

// The verb's help, its usage line naming the program too ("Usage: patrol run ...").
std::string usage(const CLI::App& cli, const CLI::App& verb) {
    std::string help = verb.help();
    if (&verb == &cli) return help;
    const std::string from = "Usage: " + verb.get_name();
    // If the help text does not hold the expected usage line, it is returned unchanged.
    if (size_t at = help.find(from); at != std::string::npos)
        help.replace(at, from.size(), "Usage: " + cli.get_name() + " " + verb.get_name());
    return help;
}

}  // namespace

const char* Version() {
    return PATROL_VERSION;
}

namespace {

// Every verb and what its options are read into. CLI11 keeps the addresses of these fields, so
// a Verbs stays where it was made.
struct Verbs {
    CLI::App cli{std::string("Patrol Missions ") + Version() +
                 ", a police-driving game. To play it: patrol window. To watch it play "
                 "itself: patrol play."};
    // Every verb binds its options to this one object. That works because a command line can name
    // a single verb, so two verbs never write here in the same run.
    Common common;
    // Owned by `cli` and set by the add_ functions. Dereferenced in a condition, as in `*v.run`,
    // each tells whether its verb was on the command line.
    CLI::App *window = nullptr, *play = nullptr, *run = nullptr, *lint = nullptr, *scenes = nullptr,
             *dump = nullptr, *layout = nullptr;
    // window
    WindowArgs wa;
    // Sizes stay text until the verb runs; ParseScreenSize then reads them, so a malformed one is
    // reported there and not by CLI11.
    std::string window_size = "1280x720";
    bool window_log = false;
    // play
    int level = 0;
    bool full_log = false, quiet = false;
    // run
    std::string scenario, run_size = "1280x720", screenshots_dir = "screenshots";
    bool run_window = false, run_contrast = false;
    // dump and layout
    std::string dump_scene_name, layout_scene, layout_size;

    Verbs();
    Verbs(const Verbs&) = delete;
    Verbs& operator=(const Verbs&) = delete;

  private:
    void add_window();
    void add_play();
    void add_run();
    void add_looks();
};

constexpr const char* kUserData = "Data folder for progress (default: the user's data folder)";

Verbs::Verbs() {
    cli.name("patrol");
    cli.set_version_flag("--version", std::string("patrol ") + Version());
    // Exactly one verb: a bare `patrol` is a parse error and prints the program's usage.
    // run_headless_verbs relies on this when it takes whatever verb is left to be play.
    cli.require_subcommand(1);
    add_window();
    add_play();
    add_run();
    add_looks();
}

void Verbs::add_window() {
    window = cli.add_subcommand("window", "Play the game in a window (the verb to play)");
    window->add_option("--scene", wa.scene, "First scene (default: the game's first scene)");
    window->add_option("--level", wa.level, "Straight into this level (1-10)")
        ->check(CLI::Range(1, 10));
    window->add_flag("--autoplay", wa.autoplay, "The game plays itself in the window");
    window->add_option("--size", window_size, "Window size WxH (default 1280x720)");
    window->add_flag("--fullscreen", wa.fullscreen, "Fill the screen");
    window->add_flag("--log", window_log, "Print the debug log on the terminal");
    window->add_option("--record", wa.record,
                       "Write the session to FILE.json as a scenario (patrol run replays it)");
    window
        ->add_option("--quit-after-frames", wa.quit_after_frames,
                     "Close after this many drawn frames (start-up checks)")
        ->check(CLI::NonNegativeNumber);
    common.add_data(*window, kUserData);
    common.add_settings(*window);
}

void Verbs::add_play() {
    play = cli.add_subcommand(
        "play", "Watch the game play itself, headless, and print a summary (to play it: window)");
    // Without the option `level` stays 0, which Autoplay takes as the whole game. The range check
    // keeps a typed 0 from meaning the same.
    play->add_option("--level", level, "Play only this level (1-10)")->check(CLI::Range(1, 10));
    auto* play_log =
        play->add_flag("--log", full_log, "Print the whole debug log, not only the flow lines");
    play->add_flag("--quiet", quiet, "Print only the summary (and what went wrong)")
        ->excludes(play_log);
    common.add_data(*play, kUserData);
    common.add_settings(*play);
}

void Verbs::add_run() {
    run = cli.add_subcommand("run", "Run a scenario file (exit 0 passed, 1 failed, 2 bad file)");
    run->add_option("SCENARIO", scenario, "Scenario file")->required();
    auto* run_window_flag =
        run->add_flag("--window", run_window,
                      "Play it in a window at its fixed dt; screenshot steps write pictures");
    // Given without --window this is a parse error, not an option silently ignored; the default
    // value does not count as given.
    run->add_option("--size", run_size, "Window size WxH (default 1280x720)")
        ->needs(run_window_flag);
    run->add_option("--screenshots", screenshots_dir,
                    "Folder for screenshot steps (default screenshots/)")
        ->needs(run_window_flag);
    run->add_flag("--contrast", run_contrast,
                  "With each screenshot NAME.png, NAME.contrast.json: how each text stands out "
                  "from what is behind it")
        ->needs(run_window_flag);
    common.add_data(*run,
                    "Data folder, emptied first unless the scenario says \"fresh\": false "
                    "(default: a new temporary folder)");
    common.add_settings(*run);
}

// The verbs that only look at the game: lint, scenes, dump and layout.
void Verbs::add_looks() {
    lint = cli.add_subcommand("lint", "Load every shipped scene and report problems");
    common.add_settings(*lint);

    scenes = cli.add_subcommand("scenes", "List the shipped scenes");
    common.add_settings(*scenes);

    dump = cli.add_subcommand("dump", "Print a scene as loaded: objects, components, fields");
    dump->add_option("SCENE", dump_scene_name, "Scene name")->required();
    common.add_settings(*dump);

    layout = cli.add_subcommand(
        "layout", "Print where every UI object of a scene sits after its first frame (JSON lines)");
    layout->add_option("SCENE", layout_scene, "Scene name")->required();
    // Left empty by default so that run_headless_verbs can tell no size was asked for and leave
    // the gui settings alone.
    layout->add_option("--size", layout_size,
                       "Screen size WxH in pixels (default: gui.width x gui.height)");
    common.add_settings(*layout);
}

// Reads the command line into `v`; an exit status when it is a request for help or the version
// or wrong (what was wrong, then the usage of the verb it was given to), nothing to go on with.
std::optional<int> parse(Verbs& v, int argc, char** argv, std::ostream& out) {
    CLI::App& cli = v.cli;
    // A first word that is neither a verb nor one of the program's own options (CLI11 would
    // only say that a verb is required).
    if (argc > 1) {
        const std::string first = argv[1];
        // The filter that accepts everything is needed: nothing is parsed yet, so the plain call
        // would return an empty list.
        const auto verbs = cli.get_subcommands([](const CLI::App*) { return true; });
        // An option added to the program itself must be listed here too, or it is refused before
        // CLI11 sees it. A verb's option in first place is refused as well: `patrol --level 3`
        // answers "no option '--level'".
        const bool known = first == "-h" || first == "--help" || first == "--version" ||
                           std::any_of(verbs.begin(), verbs.end(), [&](const CLI::App* verb) {
                               return verb->check_name(first);
                           });
        if (!known) {
            out << "patrol: " << (first[0] == '-' ? "no option '" : "no verb '") << first << "'\n"
                << cli.help();
            return 2;
        }
    }
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // This handler must come before the ParseError one, its base class, or help would be
        // printed by cli.exit without the program's name in a verb's usage line.
        out << usage(cli, *named_verb(cli));
        return 0;
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return cli.exit(e, out, out);  // --version
        const CLI::App* verb = named_verb(cli);
        // The message starts with the verb it concerns, such as "patrol play: ", or just "patrol:
        // " when no verb was reached.
        out << (verb == &cli ? cli.get_name() : cli.get_name() + " " + verb->get_name()) << ": "
            << e.what() << "\n"
            << usage(cli, *verb);
        return 2;
    }
    return std::nullopt;
}

// run and window, in this program (the window program) or handed to the window program.
std::optional<int> run_playing_verbs(Verbs& v, int argc, char** argv, std::ostream& out) {
    const WindowVerbs* window_verbs = LinkedWindowVerbs();
    // Past this check `window_verbs` is non-null wherever it is used below, so another verb that
    // opens a window has to join the condition. The original arguments are passed on whole, before
    // the size is looked at.
    if (!window_verbs && (*v.window || (*v.run && v.run_window)))
        return ExecWindowProgram(argc, argv, out);
    if (*v.run) {
        RunOptions ro;
        ro.data_dir = v.common.data_dir;
        ro.fresh = v.common.fresh;
        ro.settings_file = v.common.settings_file;
        ro.sets = v.common.sets;
        if (v.run_window) {
            int w = 0, h = 0;
            if (std::string err = ParseScreenSize(v.run_size, w, h); !err.empty()) {
                out << err << "\n";
                return 2;
            }
            return window_verbs->run(v.scenario, ro, {w, h, v.screenshots_dir, v.run_contrast},
                                     out);
        }
        // No GameApp is made here: the runner gets the options and the scenario's path, and its
        // result is the exit status.
        ScenarioRunner runner(out, ro);
        return runner.RunFile(v.scenario);
    }
    if (*v.window) {
        if (std::string err = ParseScreenSize(v.window_size, v.wa.width, v.wa.height);
            !err.empty()) {
            out << err << "\n";
            return 2;
        }
        v.wa.app = v.common.options();
        v.wa.log = v.window_log;
        return window_verbs->window(v.wa, out);
    }
    return std::nullopt;
}

// play and the verbs that only look, on a game made headless.
int run_headless_verbs(const Verbs& v, std::ostream& out) {
    AppOptions ao = v.common.options();
    if (*v.layout && !v.layout_size.empty()) {
        int w = 0, h = 0;
        if (std::string err = ParseScreenSize(v.layout_size, w, h); !err.empty()) {
            out << err << "\n";
            return 2;
        }
        // Appended after the user's own --set pairs, and Create applies pairs in order after the
        // settings file, so --size has the last word. `--size 800x600` adds "gui.width=800" and
        // "gui.height=600".
        ao.sets.push_back("gui.width=" + std::to_string(w));
        ao.sets.push_back("gui.height=" + std::to_string(h));
    }
    // play is left out on purpose of this list: it keeps its progress in the data folder and has
    // the promotion server.
    if (*v.lint || *v.scenes || *v.dump || *v.layout) {
        // Nothing plays: no database file and no promotion server.
        ao.keep_storage_in_memory = true;
        ao.serve_promo = false;
    }
    std::string error;
    auto game = GameApp::Create(ao, error);
    if (!game) {
        out << error << "\n";
        return 2;
    }
    if (*v.scenes) {
        for (auto& s : game->scenes())
            out << s << "\n";
        return 0;
    }
    if (*v.lint) return LintAll(*game, out);
    if (*v.layout) return PrintLayout(game->engine(), v.layout_scene, out);
    if (*v.dump) {
        // Loaded with start off, since the dump shows the scene as it was loaded, not after its
        // scripts have begun.
        std::string err = game->engine().load_scene_now(v.dump_scene_name, /*start=*/false);
        if (!err.empty()) {
            out << err << "\n";
            return 2;
        }
        out << platform::dump_scene(game->engine()).dump(2) << "\n";
        return 0;
    }
    // What remains is play, by elimination. A new verb needs its own branch above, or naming it
    // would play the game. The parser refuses --log together with --quiet, so the order of the two
    // tests does not matter.
    const PlayOutput output =
        v.full_log ? PlayOutput::FullLog : (v.quiet ? PlayOutput::Quiet : PlayOutput::Flow);
    return Autoplay(*game, v.level, out, output);
}

}  // namespace

int Main(int argc, char** argv, std::ostream& out) {
    // Must outlive all three stages, since the parsed values and the verb pointers live in it.
    Verbs verbs;
    if (std::optional<int> status = parse(verbs, argc, argv, out)) return *status;
    if (std::optional<int> status = run_playing_verbs(verbs, argc, argv, out)) return *status;
    return run_headless_verbs(verbs, out);
}

}  // namespace app
