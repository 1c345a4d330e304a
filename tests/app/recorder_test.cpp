// A session recorded while the game plays (input queued as a window queues it, a promotion feed
// fetched from a slow local server) replays through `patrol run` to the same debug log, line by
// line.

#include "app/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "http/local_server.h"
#include "platform/core/engine.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "tests/support/run_patrol.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using testing_http::LocalServer;

std::string format_line(const platform::LogLine& l) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
    return prefix + l.text;
}

// The bundled catalogue and its thumbnails, each answer a little late, so that downloads end
// some frames after they start and at a frame real time decides.
void promo_routes(httplib::Server& s, LocalServer& self) {
    const std::string folder = app::default_assets_dir() + "/promo";
    s.Get("/feed.xml", [&self, folder](const httplib::Request&, httplib::Response& r) {
        self.pause(70ms);
        std::string xml = test_support::ReadFile(folder + "/Int_Lumo_Google.xml");
        const std::string base = self.url("");
        for (size_t at; (at = xml.find("{base}")) != std::string::npos;)
            xml.replace(at, 6, base);
        r.set_content(xml, "application/xml");
    });
    s.Get(R"(/thumbs/(\w+\.\w+))",
          [&self, folder](const httplib::Request& q, httplib::Response& r) {
              self.pause(40ms);
              r.set_content(test_support::ReadFile(folder + "/thumbs/" + std::string(q.matches[1])),
                            "application/octet-stream");
          });
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// What a window would give on frame `f`: keys held and pressed, a drag and a click of the
// mouse, a finger, a controller's stick and the wheel.
void play_frame_input(platform::Input& input, int f) {
    using platform::KeyCode;
    if (f == 5) input.PressNextFrame(KeyCode::Escape);
    if (f == 8) input.Hold(KeyCode::D);
    if (f == 20) input.Release(KeyCode::D);
    if (f == 22) {
        input.Hold(KeyCode::W);  // down and up between two frames
        input.Release(KeyCode::W);
    }
    if (f == 10) input.PointerDown(0, {300, 300});
    if (f > 10 && f < 15) input.PointerMove(0, {300.0f + 10 * f, 300});
    if (f == 15) input.PointerUp(0, {460, 310});  // up away from the last move
    if (f == 30) input.PointerDown(1, {640.5f, 360.25f});
    if (f == 31) input.PointerUp(1, {640.5f, 360.25f});
    if (f == 40) input.Queue(platform::InputEvent::OfGamepad(platform::GamepadAxis::LeftX, 0.5f));
    if (f == 41) input.Queue(platform::InputEvent::OfScroll(-1));
}

// The steps play_frame_input's devices are recorded as, in order.
std::vector<app::Json> recorded_input_steps() {
    return {
        {{"key", "Escape"}},
        {{"key", "D"}, {"down", true}},
        {{"pointer", 0}, {"at", {300, 300}}},
        {{"pointer", 0}, {"at", {410, 300}}},
        {{"pointer", 0}, {"at", {420, 300}}},
        {{"pointer", 0}, {"at", {430, 300}}},
        {{"pointer", 0}, {"at", {440, 300}}},
        {{"pointer", 0}, {"at", {460, 310}}},
        {{"pointer", 0}, {"up", true}},
        {{"key", "D"}, {"up", true}},
        {{"key", "W"}, {"down", true}},
        {{"key", "W"}, {"up", true}},
        {{"pointer", 1}, {"at", {640.5, 360.25}}},
        {{"pointer", 1}, {"up", true}},
        {{"gamepad", "LeftX"}, {"value", 0.5}},
        {{"scroll", -1}},
    };
}

TEST(SessionRecorder, ARecordedSessionReplaysToTheSameDebugLog) {
    LocalServer server(promo_routes);
    const std::map<std::string, std::string> settings = {
        {"promo.feed_url.android", server.url("/feed.xml")},
        {"promo.feed_url.ios", server.url("/feed.xml")},
        {"promo.feed_url.web", server.url("/feed.xml")}};
    test_support::TempDir dir;
    const std::string file = dir.file("session.json");

    std::vector<std::string> recorded;
    {
        app::AppOptions ao;
        ao.fresh = true;
        for (auto& [k, v] : settings)
            ao.sets.push_back(k + "=" + v);
        std::string error;
        auto game = app::GameApp::Create(ao, error);
        ASSERT_TRUE(game) << error;
        platform::Engine& e = game->engine();
        app::SessionRecorder rec("MainMenu", true);
        rec.set_settings(settings);
        rec.Watch(e.http());
        e.log().set_sink([&](const platform::LogLine& l) { recorded.push_back(format_line(l)); });
        ASSERT_EQ(e.load_scene_now("MainMenu"), "");
        platform::Input& input = e.input();
        for (int f = 0; f < 150; ++f) {
            play_frame_input(input, f);
            // A frame time that changes halfway.
            const double dt = f < 75 ? 0.02 : 1.0 / 60;
            rec.Frame(dt, input.pending());
            e.frame(dt);
        }
        ASSERT_EQ(rec.Save(file), "");
        game->Quit();
    }

    app::Json session;
    std::string error;
    ASSERT_TRUE(app::read_json_file(file, session, error)) << error;
    // The feed and some thumbnails finished during the session, each noted with its frame.
    int feeds = 0, thumbs = 0;
    for (const app::Json& d : session["downloads"]) {
        const std::string url = d["url"];
        feeds += url == server.url("/feed.xml");
        thumbs += url.find("/thumbs/") != std::string::npos;
        // A slow answer: handed over some frames after the menu asked for it.
        EXPECT_GT(d["frame"].get<int>(), 2) << d.dump();
    }
    EXPECT_GE(feeds, 1) << session["downloads"].dump(1);
    EXPECT_GE(thumbs, 1) << session["downloads"].dump(1);
    // What the devices did as steps, never a value worked out from them; quiet frames of equal
    // dt merged.
    std::vector<app::Json> inputs;
    int frames = 0;
    for (const app::Json& step : session["steps"]) {
        EXPECT_FALSE(step.contains("axis")) << step.dump();
        if (step.contains("frames"))
            frames += step["frames"].get<int>();
        else
            inputs.push_back(step);
    }
    EXPECT_EQ(inputs, recorded_input_steps());
    EXPECT_EQ(frames, 150);
    EXPECT_EQ(session["steps"].back(), (app::Json{{"frames", 75}, {"dt", 1.0 / 60}}));

    int status = -1;
    std::vector<std::string> replayed =
        lines_of(test_support::RunPatrol("run \"" + file + "\"", status));
    ASSERT_EQ(status, 0) << testing::PrintToString(replayed);
    ASSERT_FALSE(replayed.empty());
    EXPECT_NE(replayed.back().find("steps passed"), std::string::npos);
    replayed.pop_back();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(replayed, recorded);

    // The replay hands each transfer over at the noted frame, however early it finished: moved
    // 30 frames later, the feed's first line comes 30 frames of game time later.
    auto first_thumb_line = [](const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            if (l.find("starting thumb setting") != std::string::npos) return std::stod(l);
        return -1.0;
    };
    std::vector<double> time_at = {0};  // game time after each frame (time scale 1)
    for (const app::Json& step : session["steps"])
        for (int i = 0; step.contains("frames") && i < step["frames"].get<int>(); ++i)
            time_at.push_back(time_at.back() + step["dt"].get<double>());
    const double before = first_thumb_line(recorded);
    ASSERT_GT(before, 0);
    size_t frame = 0;
    while (frame < time_at.size() && time_at[frame] < before - 5e-4)
        ++frame;
    ASSERT_LT(frame + 30, time_at.size()) << "the feed came too late to move it";

    app::Json later = session;
    for (app::Json& d : later["downloads"])
        d["frame"] = d["frame"].get<int>() + 30;
    test_support::WriteFile(file, later.dump());
    std::vector<std::string> shifted =
        lines_of(test_support::RunPatrol("run \"" + file + "\"", status));
    ASSERT_EQ(status, 0) << testing::PrintToString(shifted);
    EXPECT_NEAR(first_thumb_line(shifted), time_at[frame + 30], 5e-4);

    // A transfer the replay never starts: the run fails, naming it.
    app::Json wrong = session;
    wrong["downloads"].push_back({{"frame", 2}, {"transfer", 99}, {"url", "/x"}});
    test_support::WriteFile(file, wrong.dump());
    std::string out = test_support::RunPatrol("run \"" + file + "\"", status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("at frame 2: transfer 99 was never started"), std::string::npos) << out;
}

}  // namespace
