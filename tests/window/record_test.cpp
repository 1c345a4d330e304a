// A session played in a real window (SDL's offscreen driver, software GL) with synthetic SDL
// events (Escape that closes the briefing, a held key that drives, Escape that pauses, a click
// that resumes) is written by `--record` as a scenario, and `patrol run` replays it headless to
// the same debug log and the same state.
//
// The window runs in a forked child that leaves with _exit: the software GL driver keeps a few
// allocations at exit that the leak checker of the sanitizer build cannot name.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/window_main.h"
#include "platform/core/engine.h"
#include "progress/preferences.h"
#include "tests/support/run_patrol.h"
#include "tests/support/temp_dir.h"

namespace {

// The debug log's lines of an output ("    1.234 text"), without anything else printed.
std::vector<std::string> log_lines(const std::string& text) {
    static const std::regex line(R"(^ *-?\d+\.\d{3} .*)");
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, line)) out.push_back(l);
    return out;
}

// The centre of a UI object of a scene at 1280x720, from `patrol layout`.
platform::Vector2 centre_of(const std::string& scene, const std::string& path) {
    int status = -1;
    std::istringstream in(test_support::RunPatrol("layout " + scene, status));
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] != '{') continue;
        app::Json j = app::Json::parse(l);
        if (j["path"] != path) continue;
        const app::Json& r = j["rect"];
        return {r[0].get<float>() + r[2].get<float>() / 2,
                r[1].get<float>() + r[3].get<float>() / 2};
    }
    ADD_FAILURE() << path << " is not in the layout of " << scene;
    return {};
}

void push_key(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    SDL_PushEvent(&e);
}

void push_click(platform::Vector2 at, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(at.x);
    e.button.y = static_cast<int>(at.y);
    SDL_PushEvent(&e);
}

TEST(WindowRecord, APlayedSessionReplaysHeadlessToTheSameDebugLog) {
    test_support::TempDir dir;
    const std::string file = dir.file("session.json"), log = dir.file("window.log");
    const platform::Vector2 resume = centre_of("GamePlay", "GameUI/pnPause/btn_resume");

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("LP_NUM_THREADS", "2", 1);
        game::Preferences::DropInstanceForTests();  // read again from the fresh store
        app::WindowArgs args;
        args.app.fresh = true;
        args.level = 1;
        args.log = true;  // the debug log, compared with the replay's
        args.record = file;
        args.quit_after_frames = 60;
        // What the window's game showed while it was played: 3 when a state was wrong.
        int wrong = 0;
        args.before_events = [&](long frame) {
            const float time_scale = platform::engine().timeScale();
            if (frame == 5 || frame == 35) {  // quick presses: close the briefing, then pause
                push_key(SDLK_ESCAPE, true);
                push_key(SDLK_ESCAPE, false);
            }
            if (frame == 10) push_key(SDLK_w, true);  // drive for a while
            if (frame == 30) push_key(SDLK_w, false);
            if (frame == 40 && time_scale != 0) wrong = 3;
            if (frame == 45) push_click(resume, true);
            if (frame == 46) push_click(resume, false);
            if (frame == 55 && time_scale != 1) wrong = 3;
        };
        std::ofstream out(log);
        const int status = app::WindowMain(args, out);
        out.close();
        _exit(status != 0 ? status : wrong);
    }
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    const std::string window_output = test_support::ReadFile(log);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << window_output;

    app::Json session;
    std::string error;
    ASSERT_TRUE(app::read_json_file(file, session, error)) << error;
    EXPECT_EQ(session["scene"], "GamePlay");
    EXPECT_EQ(session["prefs"], (app::Json{{"level", 1}, {"levelUnlock", 1}}));
    // The devices' events, never an axis value; the click as the pointer's down and up.
    int w_keys = 0, escapes = 0, pointer_steps = 0, frames = 0;
    for (const app::Json& step : session["steps"]) {
        EXPECT_FALSE(step.contains("axis")) << step.dump();
        w_keys += step.value("key", "") == "W";
        escapes += step.value("key", "") == "Escape";
        pointer_steps += step.contains("pointer");
        if (step.contains("frames")) frames += step["frames"].get<int>();
    }
    EXPECT_EQ(w_keys, 2) << "held: down once, up once";
    EXPECT_EQ(escapes, 4) << "two quick presses, each down and up";
    EXPECT_EQ(pointer_steps, 2);
    EXPECT_EQ(frames, 60);

    const std::vector<std::string> recorded = log_lines(window_output);
    ASSERT_FALSE(recorded.empty()) << window_output;

    // The replay ends where the window did: the briefing closed, paused once (the pause panel
    // shows an interstitial) and playing again.
    for (const char* expect : {R"({"inactive": "panelMission"})", R"({"inactive": "pnPause"})",
                               R"({"active": "pnGamePlay"})", R"({"time_scale": 1})",
                               R"({"ads": "interstitial", "count": 1})"})
        session["steps"].push_back({{"expect", app::Json::parse(expect)}});
    test_support::WriteFile(file, session.dump());
    int status = -1;
    const std::string replay = test_support::RunPatrol("run \"" + file + "\"", status);
    ASSERT_EQ(status, 0) << replay;
    EXPECT_EQ(log_lines(replay), recorded);
}

}  // namespace
