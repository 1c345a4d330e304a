#include "app/window_main.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/autoplay.h"
#include "app/cli.h"
#include "app/layout.h"
#include "app/recorder.h"
#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/services/app.h"
#include "platform/services/http.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/window/audio_output.h"
#include "platform/window/frame_clock.h"
#include "platform/window/window.h"
#include "progress/preferences.h"

namespace app {

namespace {

using platform::window::Window;
using platform::window::WindowOptions;

// The shortest a played frame may last (seconds): 250 frames a second at most.
constexpr double kShortestFrame = 1.0 / 250;

// Thrown from a frame hook when the window is closed in the middle of a script.
struct WindowClosed : std::runtime_error {
    WindowClosed() : std::runtime_error("the window was closed") {}
};

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void print_log(platform::Engine& e, std::ostream& out) {
    e.log().attach([&out](const platform::LogLine& l) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
        out << prefix << l.text << "\n";
    });
}

// The settings a replay must start with: those the session's settings file and --set pairs
// changed, the folders aside (a replay has its own), and the GUI's screen at the window's size.
std::map<std::string, std::string> session_settings(const platform::Settings& given,
                                                    const platform::Gui& gui) {
    const platform::Settings defaults;
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : given.all())
        if (key != "data_dir" && key != "assets_dir" && value != defaults.Get(key))
            out[key] = value;
    out["gui.width"] = std::to_string(gui.screen_width());
    out["gui.height"] = std::to_string(gui.screen_height());
    return out;
}

// NAME.contrast.json: {"texts": [{"text", "ratio", "needed", "pixels"}...], "lowest": the lowest
// ratio of the texts that need one (0 with none)}.
std::string WriteContrast(const std::vector<platform::window::TextContrast>& texts,
                          const std::string& folder, const std::string& name) {
    nlohmann::json list = nlohmann::json::array();
    double lowest = 0;
    for (const auto& t : texts) {
        // Two decimals, as the ratios are told.
        double ratio = std::round(t.ratio * 100) / 100;
        list.push_back(
            {{"text", t.what}, {"ratio", ratio}, {"needed", t.needed}, {"pixels", t.pixels}});
        if (t.needed > 0 && (lowest == 0 || ratio < lowest)) lowest = ratio;
    }
    const std::string path = (std::filesystem::path(folder) / (name + ".contrast.json")).string();
    std::ofstream file(path, std::ios::trunc);
    file << nlohmann::json{{"lowest", lowest}, {"texts", list}}.dump(1) << "\n";
    return file ? std::string() : "cannot write " + path;
}

// A game played in a window, a frame at a time: natively in a loop until the window closes, in a
// page from the browser's animation frames.
struct PlayedWindow {
    WindowArgs args;
    std::ostream& out;
    std::unique_ptr<GameApp> game;
    std::unique_ptr<Window> window;
    // Sound: without a device, one line and the game goes on silent. The device opens once the
    // first frame is on screen: opening it and synthesising the clips is a good share of the
    // start-up, and nothing sounds before then (the first frame's one-shots still play).
    platform::window::AudioOutput audio;
    bool audio_tried = false;
    std::optional<platform::window::FrameClock> clock;
    int drawn = 0;
    double frame_start = now_seconds();
    std::unique_ptr<SessionRecorder> recorder;
    long frame = 0;

    PlayedWindow(const WindowArgs& a, std::ostream& o) : args(a), out(o) {}

    // Draws the frame just played; false once the window should close.
    bool draw() {
        platform::Engine& e = game->engine();
        audio.update(e);
        if (!window->minimized()) {
            window->Present();
            ++drawn;
#ifdef __EMSCRIPTEN__
            // The page measures its start-up to here.
            if (drawn == 1)
                EM_ASM({
                    if (Module.patrolFrameDrawn) Module.patrolFrameDrawn();
                });
#endif
        } else {
#ifndef __EMSCRIPTEN__
            // Minimised: nothing is drawn and the game goes on; do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
#endif
        }
        const bool go_on = args.quit_after_frames <= 0 || drawn < args.quit_after_frames;
        if (go_on && drawn > 0 && !audio_tried) {
            audio_tried = true;
            if (std::string audio_error; !audio.open(audio_error)) out << audio_error << "\n";
        }
#ifndef __EMSCRIPTEN__
        // Without vsync (a driver that ignores it, the offscreen one) a light scene would run
        // thousands of frames a second, each shorter than the clock's least dt, so that game
        // time outran the wall clock: a frame lasts at least kShortestFrame. (A page's frames
        // come from the browser's display.)
        const double spent = now_seconds() - frame_start;
        if (go_on && spent < kShortestFrame)
            std::this_thread::sleep_for(std::chrono::duration<double>(kShortestFrame - spent));
#endif
        double now = now_seconds();
        window->add_frame_time((now - frame_start) * 1000);
        frame_start = now;
        return go_on;
    }

    // One played frame; false once the window should close.
    bool step() {
        platform::Engine& e = game->engine();
        double dt = clock->Tick(now_seconds());
        if (args.before_events) args.before_events(++frame);
        if (!window->PollEvents()) return false;
        if (recorder) recorder->Frame(dt, e.input().pending());
        e.frame(dt);
        return draw() && !e.app().quit_requested();
    }

    // After the last frame: the exit status.
    int finish() {
        game->Quit();  // progress is flushed on a clean close
        if (recorder) {
            if (std::string err = recorder->Save(args.record); !err.empty()) {
                out << "--record " << err << "\n";
                return 1;
            }
            out << "window: " << recorder->frames() << " frames recorded in " << args.record
                << "\n";
        }
        return 0;
    }
};

#ifdef __EMSCRIPTEN__
// The engine of the game played in the page, for patrol_page_object.
platform::Engine* page_engine = nullptr;
#endif

}  // namespace

#ifdef __EMSCRIPTEN__
// What the page's tests look at while they play the game by its keys and fingers: an object of
// the running scene, by a scenario's path, as {"active": bool, "position": [x, y, z], "forward":
// [x, y, z]}, or "" when nothing matches. It reads and changes nothing else.
extern "C" EMSCRIPTEN_KEEPALIVE const char* patrol_page_object(const char* path) {
    static std::string answer;
    answer.clear();
    platform::GameObject* o = page_engine && path ? page_engine->FindAny(path) : nullptr;
    if (!o) return answer.c_str();
    const platform::Vector3 p = o->transform().position(), f = o->transform().forward();
    answer = nlohmann::json{{"active", o->activeInHierarchy()},
                            {"position", {p.x, p.y, p.z}},
                            {"forward", {f.x, f.y, f.z}}}
                 .dump();
    return answer.c_str();
}
#endif

int WindowMain(const WindowArgs& given_args, std::ostream& out) {
    if (!given_args.record.empty() && given_args.autoplay) {
        out << "--record does not go with --autoplay (the autoplay is a scenario already)\n";
        return 2;
    }
    auto played = std::make_unique<PlayedWindow>(given_args, out);
    WindowArgs& args = played->args;
#ifndef __EMSCRIPTEN__
    // A window on a desktop: the menu offers to quit (first, so that --set may say otherwise). A
    // page is left by the browser's own means.
    args.app.sets.insert(args.app.sets.begin(), "app.desktop=true");
#else
    // In a page a link opens in a tab of the browser's own, beside the game's (first, so that
    // --set may say otherwise).
    args.app.sets.insert(args.app.sets.begin(), "open_urls=true");
#endif
    std::string error;
    played->game = GameApp::Create(args.app, error);
    if (!played->game) {
        out << error << "\n";
        return 2;
    }
    GameApp& game = *played->game;
    platform::Engine& e = game.engine();
#ifdef __EMSCRIPTEN__
    page_engine = &e;
#endif
    WindowOptions wo;
    wo.width = args.width;
    wo.height = args.height;
    wo.fullscreen = args.fullscreen;
    wo.title = std::string("Patrol Missions ") + Version();
    wo.assets_dir = game.assets_dir();
    // A replay lays the UI out at one screen size: a recorded window keeps its size.
    wo.resizable = args.record.empty();
    played->window = Window::Open(e, wo, error);
    if (!played->window) {
        out << error << "\n";
        return 2;
    }
    played->clock.emplace(e.settings().GetDouble("window.max_dt", 0.1));
    played->frame_start = now_seconds();

    if (args.autoplay) {
        // The autoplay plays at its own fixed dt; the window shows each frame.
        int status = 0;
        try {
            const PlayOutput output = args.log ? PlayOutput::FullLog : PlayOutput::Flow;
            status = Autoplay(game, args.level, out, output, [&] {
                if (!played->window->PollEvents() || !played->draw()) throw WindowClosed();
            });
        } catch (const WindowClosed&) {
            out << "window: closed during the autoplay\n";
        }
        game.Quit();
        return status;
    }

    // Played by a person: the window's clock paces the game, and a download in flight never
    // holds a frame back (the autoplay above keeps the headless pacing, as a scenario does).
    e.http().PaceByFrameClock();
    if (args.log) print_log(e, out);
    std::string scene = args.scene.empty() ? kFirstScene : args.scene;
    std::map<std::string, int> prefs_set;
    if (args.level > 0) {
        // As play --level: the level selected and unlocked, straight into the gameplay scene.
        game::Preferences& prefs = game::Preferences::Instance();
        prefs.SetLevel(args.level);
        if (prefs.LevelUnlock() < args.level) prefs.SetLevelUnlock(args.level);
        prefs_set = {{"level", prefs.Level()}, {"levelUnlock", prefs.LevelUnlock()}};
        scene = "GamePlay";
    }
    if (!args.record.empty()) {
        platform::Settings given;
        if (!args.app.settings_file.empty()) given.LoadFile(args.app.settings_file);
        for (const std::string& pair : args.app.sets)
            given.SetPair(pair);  // checked once already, by GameApp::Create
        auto& recorder = played->recorder;
        recorder = std::make_unique<SessionRecorder>(scene, args.app.fresh);
        recorder->set_settings(session_settings(given, e.gui()));
        recorder->set_prefs(prefs_set);
        // Written once now, so that a file that cannot be written says so before the play.
        if (std::string err = recorder->Save(args.record); !err.empty()) {
            out << "--record " << err << "\n";
            return 2;
        }
        recorder->Watch(e.http());
    }
    if (std::string err = e.load_scene_now(scene); !err.empty()) {
        out << err << "\n";
        return 2;
    }
#ifdef __EMSCRIPTEN__
    // The browser calls each frame (at its display's rate) once main has returned; the page
    // lives on with the game, and so does this.
    emscripten_set_main_loop_arg(
        [](void* p) {
            auto* game_window = static_cast<PlayedWindow*>(p);
            if (game_window->step()) return;
            game_window->finish();
            page_engine = nullptr;
            emscripten_cancel_main_loop();
        },
        played.release(), 0, false);
    return 0;
#else
    while (played->step()) {
    }
    return played->finish();
#endif
}

int RunScenarioInWindow(const std::string& file, RunOptions options, const ScriptedWindow& shape,
                        std::ostream& out) {
    const int width = shape.width, height = shape.height;
    const std::string& screenshots_dir = shape.screenshots_dir;
    // As `patrol window`: no display is one line before anything runs.
    if (std::string err; !Window::CheckDisplay(err)) {
        out << err << "\n";
        return 2;
    }
    // The scenario lays out, draws and hit-tests at the window's size, as `patrol window` does:
    // the GUI's screen is the window's from the first frame (after the scenario's own settings).
    options.sets.push_back("gui.width=" + std::to_string(width));
    options.sets.push_back("gui.height=" + std::to_string(height));
    std::unique_ptr<Window> window;
    std::string open_error;
    ScenarioRunner* runner = nullptr;
    // The window opens on first use, once the scenario's game exists.
    auto ensure = [&]() -> Window* {
        if (!window && open_error.empty()) {
            WindowOptions wo;
            wo.width = width;
            wo.height = height;
            wo.scripted = true;
            wo.assets_dir = runner->app().assets_dir();
            window = Window::Open(runner->engine(), wo, open_error);
            if (!window) throw std::runtime_error(open_error);
        }
        return window.get();
    };
    options.after_frame = [&] {
        Window* w = ensure();
        if (!w->PollEvents()) throw WindowClosed();
        // Offscreen nobody watches: only the screenshots are drawn (a frame's picture is a
        // function of the scene's state alone), which spares the software renderer most of
        // its work.
        if (!w->offscreen()) w->Present();
    };
    options.screenshot = [&](const std::string& name) -> std::string {
        Window* w = ensure();
        std::string err = platform::window::WriteScreenshot(w->Capture(), screenshots_dir, name);
        if (err.empty() && shape.contrast)
            err = WriteContrast(w->MeasureTextContrast(), screenshots_dir, name);
        return err.empty() ? err : "screenshot " + name + ": " + err;
    };
    ScenarioRunner r(out, std::move(options));
    runner = &r;
    try {
        return r.RunFile(file);
    } catch (const WindowClosed& e) {
        out << file << ": " << e.what() << "\n";
        return 1;
    } catch (const std::runtime_error& e) {
        out << e.what() << "\n";
        return 2;
    }
}

// The window verbs are part of this program.
const WindowVerbs kWindowVerbs{&WindowMain, &RunScenarioInWindow};
[[maybe_unused]] const bool kWindowVerbsLinked = LinkWindowVerbs(&kWindowVerbs);

}  // namespace app
