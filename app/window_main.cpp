#include "app/window_main.h"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <thread>

#include "app/autoplay.h"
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

// Thrown from a frame hook when the window is closed in the middle of a script.
struct WindowClosed : std::runtime_error {
    WindowClosed() : std::runtime_error("the window was closed") {}
};

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void print_log(platform::Engine& e, std::ostream& out) {
    e.log().set_sink([&out](const platform::LogLine& l) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
        out << prefix << l.text << "\n";
    });
}

}  // namespace

bool parse_size(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x') return false;
    if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

int WindowMain(const WindowArgs& args, std::ostream& out) {
    std::string error;
    auto game = GameApp::Create(args.app, error);
    if (!game) {
        out << error << "\n";
        return 2;
    }
    platform::Engine& e = game->engine();
    WindowOptions wo;
    wo.width = args.width;
    wo.height = args.height;
    wo.fullscreen = args.fullscreen;
    wo.assets_dir = game->assets_dir();
    auto window = Window::Open(e, wo, error);
    if (!window) {
        out << error << "\n";
        return 2;
    }
    // Sound: without a device, one line and the game goes on silent.
    platform::window::AudioOutput audio;
    if (std::string audio_error; !audio.open(audio_error)) out << audio_error << "\n";
    platform::window::FrameClock clock(e.settings().GetDouble("window.max_dt", 0.1));
    int drawn = 0;
    double frame_start = now_seconds();
    // Draws the frame just played; false once the window should close.
    auto draw = [&]() {
        audio.update(e);
        if (!window->minimized()) {
            window->Present();
            ++drawn;
        } else {
            // Minimised: nothing is drawn and the game goes on; do not spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        double now = now_seconds();
        window->add_frame_time((now - frame_start) * 1000);
        frame_start = now;
        return args.quit_after_frames <= 0 || drawn < args.quit_after_frames;
    };

    if (args.autoplay) {
        // The autoplay plays at its own fixed dt; the window shows each frame.
        int status = 0;
        try {
            status = Autoplay(*game, args.level, out, PlayOutput::Flow, [&] {
                if (!window->PollEvents(0.02) || !draw()) throw WindowClosed();
            });
        } catch (const WindowClosed&) {
            out << "window: closed during the autoplay\n";
        }
        game->Quit();
        return status;
    }

    print_log(e, out);
    std::string scene = args.scene.empty() ? kFirstScene : args.scene;
    if (args.level > 0) {
        // As play --level: the level selected and unlocked, straight into the gameplay scene.
        game::Preferences& prefs = game::Preferences::Instance();
        prefs.SetLevel(args.level);
        if (prefs.LevelUnlock() < args.level) prefs.SetLevelUnlock(args.level);
        scene = "GamePlay";
    }
    if (std::string err = e.load_scene_now(scene); !err.empty()) {
        out << err << "\n";
        return 2;
    }
    for (;;) {
        double dt = clock.Tick(now_seconds());
        if (!window->PollEvents(dt)) break;
        e.frame(dt);
        if (!draw()) break;
    }
    game->Quit();  // progress is flushed on a clean close
    return 0;
}

int RunScenarioInWindow(const std::string& file, RunOptions options, int width, int height,
                        const std::string& screenshots_dir, std::ostream& out) {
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
        if (!w->PollEvents(0)) throw WindowClosed();
        w->Present();
    };
    options.screenshot = [&](const std::string& name) -> std::string {
        Window* w = ensure();
        std::string err = platform::window::WriteScreenshot(w->Capture(), screenshots_dir, name);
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

}  // namespace app
