#pragma once
// The executable's window front ends: `patrol window` (the game played by a person, in real
// time) and `patrol run --window` (a scenario in a window at its fixed dt, with screenshots).

#include <functional>
#include <iosfwd>
#include <string>

#include "app/game_app.h"
#include "app/scenario.h"

namespace app {

struct WindowArgs {
    AppOptions app;
    std::string scene;  // empty: the first scene
    int level = 0;      // 1-10: straight into that level, as play --level does
    bool autoplay = false;
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool log = false;  // the debug log on `out` (the autoplay's flow lines are printed anyway)
    int quit_after_frames = 0;  // > 0: close after that many drawn frames (start-up checks)
    // Non-empty: the session is written to this file as a scenario that `patrol run` replays.
    std::string record;
    // Called before each frame reads its events, with the frame's number from 1 (tests push
    // synthetic events from it).
    std::function<void(long frame)> before_events;
};

// patrol window. Returns the exit status: 0 after a clean close, 2 when no window can open or
// the record file cannot be written, 1 when the recording could not be saved at the end.
int WindowMain(const WindowArgs& args, std::ostream& out);

struct ScriptedWindow {
    int width = 1280, height = 720;
    std::string screenshots_dir = "screenshots";
    // Each screenshot NAME.png comes with NAME.contrast.json: every text's contrast ratio against
    // what is drawn behind it, and the ratio it needs.
    bool contrast = false;
};

// patrol run --window: the scenario's exit status, or 2 when no window can open.
int RunScenarioInWindow(const std::string& file, RunOptions options, const ScriptedWindow& window,
                        std::ostream& out);

// --- Which program runs them ----------------------------------------------------------------
// The two functions above live with the window layer (SDL, GL, sound), which only the window
// program `patrol-window` (and the tests) link; the headless `patrol` starts without those
// libraries and hands a window verb's command line to the window program beside it.
struct WindowVerbs {
    int (*window)(const WindowArgs&, std::ostream&);
    int (*run)(const std::string&, RunOptions, const ScriptedWindow&, std::ostream&);
};
// The window verbs linked into this program; null in the headless one.
const WindowVerbs* LinkedWindowVerbs();
// Called once, from a static initialiser of the window front end's own objects.
bool LinkWindowVerbs(const WindowVerbs* verbs);
// The window program's file: "patrol-window" in the folder of this executable.
std::string WindowProgramPath();
// Replaces this process by the window program, with the same command line (its exit status is
// then the command's). Returns only when that cannot be done: 2, after one line on `out`.
int ExecWindowProgram(int argc, char** argv, std::ostream& out);

}  // namespace app
