// The scenario runner's table of steps beyond the first ones: taps, keys held and pointers,
// per-step frame times,
// screenshots, steps from another file, fresh data folders, 32-bit values and numbers beyond
// double range, on a small scene of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "tests/support/run_patrol.h"
#include "tests/support/temp_dir.h"

namespace {

// Logs what each frame sees: its taps and its unscaled frame time.
struct InputProbe : platform::Component {
    // The tests read these lines back through "log" expectations, so their wording and number
    // format are part of each test. The dt line is written on every frame: its count is the number
    // of frames run at that frame time, and its absence means that no such frame ran.
    void Update() override {
        engine().log().write("dt " + platform::format_number(engine().unscaledDeltaTime()));
        const platform::Input& in = engine().input();
        for (const platform::Vector2& p : in.taps())
            engine().log().write("tap " + platform::format_number(p.x) + " " +
                                 platform::format_number(p.y));
        // The axis is logged only while W is down, so a line with "Vertical 1" shows both that the
        // key was held and that the axis had reached its full value in the same frame.
        if (in.GetKey(platform::KeyCode::W))
            engine().log().write("W held, Vertical " +
                                 platform::format_number(in.GetAxis("Vertical")));
        // Tested apart from GetKey, because on the frame that sees the release the key no longer
        // counts as held.
        if (in.GetKeyUp(platform::KeyCode::W)) engine().log().write("W up");
    }
    // Leaves one line for each call, so "count" on "hit" tells how many times a "call" step
    // reached the component.
    void Hit() { engine().log().write("hit"); }
};
// Ties the type name used in the scene JSON and the handler name used by "call" steps to this
// struct. Renaming either one here breaks the scenes and steps below that spell it out.
PATROL_COMPONENT(InputProbe, t) {
    t.handler("Hit", &InputProbe::Hit);
}

constexpr const char* kScene = R"({"objects": [
    {"name": "Probe", "components": [{"type": "InputProbe"}]}
]})";

// Gives each test its own temporary assets folder and output stream, since gtest builds a new
// fixture object for every test. Within one test both are shared: files written for one run are
// still there for the next, while the helpers clear the output.
class ScenarioStepsTest : public ::testing::Test {
  protected:
    // The folders must exist before a test writes into them, as an ofstream does not create
    // directories and reports nothing when it cannot open its file. "autoplay" sits beside
    // "scenarios", which is why the steps reach it as "../autoplay/...".
    void SetUp() override {
        std::filesystem::create_directories(dir.file("scenes"));
        std::filesystem::create_directories(dir.file("scenarios"));
        std::filesystem::create_directories(dir.file("autoplay"));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a runner reads it. The other one-line writes in these tests count on
        // the same thing.
        std::ofstream(dir.file("scenes/Probe.json")) << kScene;
    }
    // Returns the start of a scenario object, left open after a comma. The caller must add at
    // least one more key and the closing brace. The settings object is already closed, so nothing
    // can be added to it from outside.
    std::string head() const {
        return R"({"scene": "Probe", "settings": {"assets_dir": ")" + dir.path() + R"("}, )";
    }
    // Runs a scenario of `steps` (plus top-level `extra` keys); the output lands in `out`.
    int run(const std::string& steps, const std::string& extra = "", app::RunOptions options = {}) {
        // Clears what an earlier run in the same test printed, so that a message found afterwards
        // belongs to this run.
        out.str("");
        // `extra` goes straight before the "steps" key, so when it is not empty it must end with a
        // comma, as in "\"fresh\": false, ".
        app::Json data = app::Json::parse(head() + extra + R"("steps": )" + steps + "}");
        // Overrides whatever the caller set. `options` is a copy, so the caller's own object is
        // unchanged and can be used for several runs.
        options.print_log = false;
        app::ScenarioRunner runner(out, options);
        // t.json is never written: its path names the scenario in messages and is the base for
        // relative "steps_from" paths. The tests rely on three results: 0 when the steps pass, 1
        // when a step fails in play, 2 for a bad file.
        return runner.Run(data, dir.file("scenarios/t.json"));
    }
    // Writes a scenario file under the assets folder and runs it.
    int run_file(const std::string& name, const std::string& text, app::RunOptions options = {}) {
        out.str("");
        // The text is written exactly as given, unlike in run(), which parses the JSON itself.
        // That lets RunFile meet syntax errors and oversized numbers, and report where they stand
        // in the file.
        std::ofstream(dir.file(name)) << text;
        options.print_log = false;
        app::ScenarioRunner runner(out, options);
        return runner.RunFile(dir.file(name));
    }
    test_support::TempDir dir;
    std::ostringstream out;
};

TEST_F(ScenarioStepsTest, ATapIsSeenByTheNextFrameOnly) {
    // Queuing a tap runs no frame, so the first check still finds nothing. One frame then logs it,
    // and the count stays at 1 after two more frames, which shows that the tap was not delivered
    // again.
    EXPECT_EQ(run(R"([{"tap": [640.5, 360]}, {"expect": {"no_log": "tap 640.5 360"}},
                      {"frames": 1}, {"expect": {"log": "tap 640.5 360", "count": 1}},
                      {"frames": 2}, {"expect": {"log": "tap 640.5 360", "count": 1}}])"),
              0)
        << out.str();
}

// Keys held and pressed, and pointers, reach the input service as a window's do: a held key for
// as long as it is held, a press for one frame, a pointer let go near where it went down a tap.
TEST_F(ScenarioStepsTest, KeysAndPointersAreSeenAsAWindowsAre) {
    // Pointer 3 goes down at (100, 200), then moves to (103, 201) and lifts before the next frame.
    // The small move still makes a tap, reported where the pointer was let go and not where it
    // went down. "Space" has neither "down" nor "up", so it is a single press.
    EXPECT_EQ(run(R"([{"key": "W", "down": true}, {"frames": 5},
                      {"pointer": 3, "at": [100, 200]}, {"frames": 1},
                      {"pointer": 3, "at": [103, 201]}, {"pointer": 3, "up": true}, {"frames": 1},
                      {"expect": {"log": "tap 103 201", "count": 1}},
                      {"key": "W", "up": true}, {"key": "Space"}, {"frames": 3}])"),
              0)
        << out.str();
    // The probe's own frames show the keys and the axis they moved.
    EXPECT_EQ(run(R"([{"key": "W", "down": true}, {"frames": 20},
                      {"expect": {"log": "W held, Vertical 1"}},
                      {"key": "W", "up": true}, {"frames": 1},
                      {"expect": {"log": "W up"}}])"),
              0)
        << out.str();
}

// A pointer put down on a UI object by name lands on the centre of its rectangle, at whatever
// size the screen is; a name that is not there fails the step.
TEST_F(ScenarioStepsTest, APointerByNameGoesDownAtTheCentreOfThatObject) {
    // The pad hangs from the bottom right corner by its own corner, so its centre is 40 + 50 units
    // from the right and 40 + 30 from the bottom. At 1280x720 that is (1190, 650). At 1920x1080,
    // with 1.5 pixels a unit, it is (1920 - 135, 1080 - 105) = (1785, 975).
    std::ofstream(dir.file("scenes/Pads.json")) << R"({"objects": [
        {"name": "Probe", "components": [{"type": "InputProbe"}]},
        {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler"}],
         "children": [{"name": "Pad", "components": [{"type": "RectTransform",
             "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
             "anchoredPosition": [-40, -40], "sizeDelta": [100, 60]}]}]}
    ]})";
    // Builds the rest of the scenario around the expected tap line. The pointer is released
    // without moving, so the logged tap is the very point that the name "Pad" was turned into.
    auto steps = [](const char* tap) {
        return R"("steps": [{"frames": 1}, {"pointer": 2, "at": "Pad"}, {"frames": 1},
            {"pointer": 2, "up": true}, {"frames": 1}, {"expect": {"log": ")" +
               std::string(tap) + R"(", "count": 1}}]})";
    };
    // 1280x720: the pad's 100x60 units end 40 units from the bottom right corner; 1920x1080: the
    // same at 1.5 screen pixels a unit.
    for (auto [size, tap] :
         {std::pair{"", "tap 1190 650"},
          std::pair{R"("gui.width": 1920, "gui.height": 1080, )", "tap 1785 975"}}) {
        out.str("");
        app::RunOptions quiet;
        quiet.print_log = false;
        app::ScenarioRunner runner(out, quiet);
        // Put together by hand because head() names the other scene and closes its settings,
        // leaving no place for the screen size. `size` is either empty, for the default screen, or
        // a run of settings that ends with a comma.
        const std::string file = R"({"scene": "Pads", "settings": {)" + std::string(size) +
                                 R"("assets_dir": ")" + dir.path() + R"("}, )" + steps(tap);
        EXPECT_EQ(runner.Run(app::Json::parse(file), dir.file("scenarios/t.json")), 0)
            << size << out.str();
    }
    // The result is 1 and not 2: the file is well formed, and whether an object of that name
    // exists is only known once the scene is running.
    EXPECT_EQ(run(R"([{"frames": 1}, {"pointer": 0, "at": "Nowhere"}])"), 1);
    // Steps are numbered from 0, and the step is printed with its keys in alphabetical order, so
    // "at" comes before "pointer" although the scenario has them the other way round.
    EXPECT_NE(out.str().find("step 1 {\"at\":\"Nowhere\",\"pointer\":0} failed"), std::string::npos)
        << out.str();
}

TEST_F(ScenarioStepsTest, FramesWithTheirOwnDtLeaveTheScenariosDtForTheRest) {
    // The scenario sets no "dt" of its own, so the third frame runs at the default of 0.02. Had
    // the 0.05 carried over, the first count would be 3 and the second 0.
    EXPECT_EQ(run(R"([{"frames": 2, "dt": 0.05}, {"frames": 1},
                      {"expect": {"log": "dt 0.05", "count": 2}},
                      {"expect": {"log": "dt 0.02", "count": 1}}])"),
              0)
        << out.str();
}

TEST_F(ScenarioStepsTest, ScreenshotsAreSkippedHeadlessAndAWindowsErrorFailsTheStep) {
    // No screenshot callback is set here, and the step passes without one.
    EXPECT_EQ(run(R"([{"screenshot": "menu"}, {"frames": 1}])"), 0) << out.str();

    std::vector<std::string> taken;
    app::RunOptions window;
    // The callback returns an error text, and an empty string means success. So "menu" passes and
    // lets the run go on, while "full" fails its step with the text it returned.
    window.screenshot = [&](const std::string& name) {
        taken.push_back(name);
        return name == "full" ? std::string("the disk is full") : std::string();
    };
    EXPECT_EQ(run(R"([{"screenshot": "menu"}, {"screenshot": "full"}, {"frames": 1}])", "", window),
              1);
    EXPECT_EQ(taken, (std::vector<std::string>{"menu", "full"}));
    EXPECT_NE(out.str().find("step 1 {\"screenshot\":\"full\"} failed: the disk is full"),
              std::string::npos)
        << out.str();
}

TEST_F(ScenarioStepsTest, StepsFromAnotherFileRunInlineAndTheirFailuresNameTheFile) {
    // The path "inner.json" is resolved from the folder of part.json, not from that of the
    // scenario that started the chain.
    std::ofstream(dir.file("autoplay/part.json")) << R"({"steps": [
        {"call": "Probe", "component": "InputProbe", "handler": "Hit"},
        {"steps_from": "inner.json"}]})";
    // Wrong on purpose: the handler is called once, so expecting two hits makes this file's step 1
    // fail.
    std::ofstream(dir.file("autoplay/inner.json"))
        << R"({"steps": [{"frames": 1}, {"expect": {"log": "hit", "count": 2}}]})";
    EXPECT_EQ(
        run_file("scenarios/a.json", head() + R"("steps": [{"steps_from": "../autoplay/part.json"},
                                  {"expect": {"log": "hit", "count": 1}}]})"),
        1);
    // Each level adds the path as its "steps_from" wrote it and the step's index within that file:
    // step 0 of the scenario, step 1 of part.json, step 1 of inner.json.
    EXPECT_NE(out.str().find("step 0 {\"steps_from\":\"../autoplay/part.json\"} failed: "
                             "../autoplay/part.json: step 1 {\"steps_from\":\"inner.json\"} "
                             "failed: inner.json: step 1 "),
              std::string::npos)
        << out.str();

    // Opening the file again truncates it, so only the corrected expectation is left. The
    // scenario's own last step then finds the same single hit, as included steps share one game
    // and one log with the steps around them.
    std::ofstream(dir.file("autoplay/inner.json"))
        << R"({"steps": [{"frames": 1}, {"expect": {"log": "hit", "count": 1}}]})";
    EXPECT_EQ(
        run_file("scenarios/a.json", head() + R"("steps": [{"steps_from": "../autoplay/part.json"},
                                  {"expect": {"log": "hit", "count": 1}}]})"),
        0)
        << out.str();
}

TEST_F(ScenarioStepsTest, StepsFromABadOrOutsideFileIsABadFileBeforeAnythingRuns) {
    // These two files include each other. Following self.json leads to loop.json and back, and the
    // error names the path that closes the circle.
    std::ofstream(dir.file("autoplay/self.json")) << R"({"steps": [{"steps_from": "loop.json"}]})";
    std::ofstream(dir.file("autoplay/loop.json")) << R"({"steps": [{"steps_from": "self.json"}]})";
    std::ofstream(dir.file("autoplay/bad.json")) << R"({"steps": [{"jump": 1}]})";
    // A valid file one level above the assets folder. Since it exists and parses, only its place
    // can be the reason for refusing it.
    std::ofstream(dir.file("../outside.json")) << R"({"steps": []})";
    const std::pair<const char*, const char*> cases[] = {
        {"../autoplay/missing.json", "cannot be read"},
        {"../autoplay/bad.json", "../autoplay/bad.json: step 0: unknown step 'jump'"},
        {"../autoplay/self.json", "'self.json' takes steps from itself"},
        {"../../outside.json", "lies outside the assets folder"},
    };
    for (auto [path, message] : cases) {
        // A valid call comes first and the bad include second, so the error must name step 1. The
        // result 2 marks a bad file and not a step that failed in play.
        EXPECT_EQ(
            run(std::string(R"([{"call": "Probe", "component": "InputProbe", "handler": "Hit"},
                                      {"steps_from": ")") +
                path + R"("}])"),
            2)
            << path;
        EXPECT_NE(out.str().find(std::string("step 1: ")), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(message), std::string::npos) << out.str();
    }
    // The file lies beside the temporary folder and not in it, so it is removed here. The loop
    // uses EXPECT and not ASSERT, so this line is reached even when a case fails.
    std::filesystem::remove(dir.file("../outside.json"));
}

TEST_F(ScenarioStepsTest, NewShapesThatAreBadFilesNameTheStepOrKey) {
    // Each body is what follows head(), without the closing brace, so a case can hold top-level
    // keys as well as steps. The big integers are ones that cutting to 32 bits would turn into
    // plausible values: 4294967296 becomes 0, 4294967299 becomes 3 and 18446744073709551615
    // becomes -1.
    const std::pair<const char*, const char*> cases[] = {
        {R"("steps": [{"frames": 1, "dt": -1}])", "step 0: \"dt\" takes a number of seconds"},
        {R"("steps": [{"frames": 4294967296}])", "step 0: 'frames' is beyond 32 bits"},
        {R"("steps": [{"tap": [1]}])", "step 0: 'tap' takes [x, y]"},
        {R"("steps": [{"tap": ["x", 2]}])", "step 0: 'tap' takes [x, y]"},
        {R"("steps": [{"screenshot": "../up"}])", "step 0: 'screenshot' takes a plain file name"},
        {R"("steps": [{"screenshot": "a/b"}])", "step 0: 'screenshot' takes a plain file name"},
        {R"("steps": [{"screenshot": ""}])", "step 0: 'screenshot' takes a plain file name"},
        {R"("steps": [{"steps_from": "/etc/x.json"}])", "step 0: 'steps_from' takes a path"},
        {R"("steps": [{"click": "Probe", "timeout": 3}])", "step 0: 'click' takes no \"timeout\""},
        {R"("steps": [{"expect": {"active": "Probe", "equals": 1}}])",
         "step 0: 'active' takes no \"equals\""},
        {R"("steps": [{"expect": {"pref": "level", "equals": 4294967299}}])",
         "step 0: 'pref' \"equals\" is beyond 32 bits"},
        {R"("steps": [{"expect": {"log": "x", "count": -4294967296}}])",
         "step 0: \"count\" is beyond 32 bits"},
        {R"("steps": [{"call": "Probe", "component": "InputProbe", "handler": "Hit",
                       "arg": 18446744073709551615}])",
         "step 0: \"arg\" is beyond 32 bits"},
        {R"("prefs": {"level": 4294967299}, "steps": [])", "prefs: \"level\" is beyond 32 bits"},
        {R"("prefs": {"level": -2147483649}, "steps": [])", "prefs: \"level\" is beyond 32 bits"},
        {R"("fresh": "yes", "steps": [])", "\"fresh\" takes true or false"},
        {R"("ad_consent": 1, "steps": [])", "\"ad_consent\" takes true or false"},
        {R"("downloads": [{"frame": 0, "transfer": 0, "url": "u"}], "steps": [])",
         "downloads: entry 0: \"frame\" takes a frame number from 1"},
        {R"("steps": [{"key": "Pedal", "down": true}])", "step 0: unknown key 'Pedal'"},
        {R"("steps": [{"key": "W", "down": true, "up": true}])",
         "step 0: 'key' takes \"down\" or \"up\", not both"},
        {R"("steps": [{"key": "W", "down": false}])", "step 0: \"down\" takes true"},
        {R"("steps": [{"pointer": 10, "at": [1, 1]}])",
         "step 0: 'pointer' takes a pointer number from 0 to 9"},
        {R"("steps": [{"pointer": 0}])", "step 0: 'pointer' takes \"at\": [x, y] or \"up\""},
        {R"("steps": [{"pointer": 0, "at": [1]}])", "step 0: \"at\" takes [x, y]"},
        {R"("steps": [{"pointer": 0, "at": 5}])",
         "step 0: \"at\" takes [x, y] in screen pixels, or a UI object's name"},
        {R"("steps": [{"gamepad": "Trigger", "value": 1}])", "step 0: 'gamepad' takes LeftX"},
        {R"("steps": [{"gamepad": "LeftX", "value": 2}])",
         "step 0: 'gamepad' needs a \"value\" from -1 to 1"},
        {R"("steps": [{"scroll": "up"}])", "step 0: 'scroll' takes a number of notches"},
        // Only the running game knows its screen: a bad file all the same, naming the step.
        {R"("steps": [{"frames": 1}, {"pointer": 0, "at": [1281, 10]}])",
         "step 1 {\"at\":[1281,10],\"pointer\":0} is malformed: pointer position [1281,10] is off "
         "the 1280x720 screen"},
    };
    for (auto [body, message] : cases) {
        out.str("");
        app::ScenarioRunner runner(out, {});
        EXPECT_EQ(runner.Run(app::Json::parse(head() + body + "}"), "t.json"), 2) << body;
        // The message is searched for and not compared whole, so a case may give just its
        // beginning.
        EXPECT_NE(out.str().find(std::string("t.json: ") + message), std::string::npos)
            << body << "\n"
            << out.str();
    }
    // The 32-bit limits themselves are good values.
    EXPECT_EQ(run(R"([{"expect": {"pref": "a", "equals": 2147483647}},
                      {"expect": {"pref": "b", "equals": -2147483648}}])",
                  R"("prefs": {"a": 2147483647, "b": -2147483648}, )"),
              0)
        << out.str();
}

TEST_F(ScenarioStepsTest, ANumberBeyondDoubleRangeIsABadFileWithItsLineAndColumn) {
    // The column is that of the number's first digit: four spaces, the brace, "frames" in quotes,
    // the colon and a space take up 15 columns, so 1e999 starts at 16.
    EXPECT_EQ(run_file("scenarios/big.json", "{\n  \"steps\": [\n    {\"frames\": 1e999}]}"), 2);
    EXPECT_NE(out.str().find("big.json: "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("number overflow parsing '1e999' at line 3, column 16"),
              std::string::npos)
        << out.str();
    // A plain syntax error keeps the library's own position.
    EXPECT_EQ(run_file("scenarios/broken.json", "{\n  \"steps\": [\n    {\"frames\" 1}]}"), 2);
    // The colon after "frames" is left out. Only the line is pinned down, as the exact column is
    // up to the JSON library.
    EXPECT_NE(out.str().find("line 3, column"), std::string::npos) << out.str();
}

// A wait is from 0 seconds to a day and a frame count is 0 or more: anything else is a bad file
// (-5 did nothing; 1e308 overflowed the frame count and passed at once). The limits are good.
TEST_F(ScenarioStepsTest, WaitsBelowZeroOrBeyondADayAndNegativeFrameCountsAreBadFiles) {
    // 1e308 still fits a double, so it gets through parsing and only the range check can stop it.
    // 86400.5 lies just past the upper limit.
    const std::pair<const char*, const char*> bad[] = {
        {R"([{"seconds": -5}])", "step 0: 'seconds' takes from 0 to 86400 (a day)"},
        {R"([{"seconds": 1e308}])", "step 0: 'seconds' takes from 0 to 86400 (a day)"},
        {R"([{"seconds": 86400.5}])", "step 0: 'seconds' takes from 0 to 86400 (a day)"},
        {R"([{"frames": -3}])", "step 0: 'frames' takes a count, 0 or more"},
        {R"([{"until": {"log": "x"}, "timeout": -1}])",
         "step 0: \"timeout\" takes a number of seconds from 0 to 86400 (a day)"},
        {R"([{"until": {"log": "x"}, "timeout": 1e308}])",
         "step 0: \"timeout\" takes a number of seconds from 0 to 86400 (a day)"},
    };
    for (auto [steps, message] : bad) {
        // Adds the steps of the current case to any failure reported in the loop, since the checks
        // below do not print them.
        SCOPED_TRACE(steps);
        EXPECT_EQ(run(steps), 2);
        EXPECT_NE(out.str().find(std::string("t.json: ") + message), std::string::npos)
            << out.str();
        EXPECT_EQ(out.str().find("dt "), std::string::npos) << "nothing ran";
    }
    // Waits of zero run no frame at all, hence no dt line yet. The "until" then has a timeout of
    // exactly one default frame, which is enough for the line to appear.
    EXPECT_EQ(run(R"([{"seconds": 0}, {"frames": 0}, {"expect": {"no_log": "dt 0.02"}},
                      {"until": {"log": "dt 0.02"}, "timeout": 0.02}])"),
              0)
        << out.str();
    // With a frame as long as the whole timeout, the wait can run out almost at once, where frames
    // of 0.02 s would take 4,320,000. The result 1 shows that the limit was accepted and the wait
    // then timed out. It also shows that a step may carry a "comment".
    EXPECT_EQ(run(R"([{"until": {"log": "never"}, "timeout": 86400, "comment": "a day"}])",
                  R"("dt": 86400, )"),
              1)
        << out.str();
}

// A number beyond double range names its key too, like a bad number in a scene file.
TEST_F(ScenarioStepsTest, ANumberBeyondDoubleRangeNamesItsKey) {
    EXPECT_EQ(run_file("scenarios/big.json", "{\n  \"steps\": [\n    {\"seconds\": 1e999}]}"), 2);
    // The key is given as a path from the top of the file, with array positions counted from 0.
    // The column is one more than for "frames" because "seconds" is a letter longer.
    EXPECT_NE(out.str().find("big.json: number overflow parsing '1e999' at line 3, column 17, key "
                             "\"steps/0/seconds\""),
              std::string::npos)
        << out.str();
}

TEST_F(ScenarioStepsTest, FreshEmptiesAnExistingDataFolderOfProgressAndConsent) {
    app::RunOptions options;
    // The runs below share this folder, so each one starts from what the one before it left on
    // disk.
    options.data_dir = dir.file("data");
    ASSERT_EQ(
        run("[]", R"("fresh": false, "prefs": {"levelUnlock": 5}, "ad_consent": true, )", options),
        0)
        << out.str();
    // Opens the database directly, after run() has returned and its runner is gone. The log is
    // declared before the storage that is given it, so it is destroyed after it. The pair holds
    // whether the pref exists, then whether any consent answer is stored.
    auto stored = [&] {
        platform::Log log;
        auto storage = platform::OpenSqliteStorage(dir.file("data/progress.db"), log);
        return std::make_pair(storage->prefs().HasKey("levelUnlock"),
                              storage->consent().Get().has_value());
    };
    ASSERT_EQ(run("[]", R"("fresh": false, )", options), 0) << out.str();
    EXPECT_EQ(stored(), std::make_pair(true, true));  // kept when not fresh
    // "fresh" is left out here, and the stored progress is gone: emptying the folder is the
    // default, and keeping it has to be asked for with false.
    ASSERT_EQ(run(R"([{"expect": {"pref": "levelUnlock", "equals": 5}}])", "", options), 1);
    // Tells a missing key apart from one that holds another value, so the step failed because the
    // store was emptied.
    EXPECT_NE(out.str().find("no such key in the store"), std::string::npos) << out.str();
    EXPECT_EQ(stored(), std::make_pair(false, false));
}

TEST_F(ScenarioStepsTest, RunFreshPlaysOnANewFolderAndExcludesADataFolder) {
    // The executable knows none of this program's components: a scene without them.
    std::ofstream(dir.file("scenes/Plain.json")) << R"({"objects": [{"name": "Thing"}]})";
    // The file itself says "fresh": false, so the command line's --fresh has to win over it for
    // the first run below.
    std::ofstream(dir.file("scenarios/f.json"))
        << R"({"scene": "Plain", "settings": {"assets_dir": ")" << dir.path()
        << R"("}, "fresh": false, "steps": [{"expect": {"active": "Thing"}}]})";
    // Names a data folder that does not exist yet. If it is still missing after the run, the game
    // kept its data elsewhere.
    std::ofstream(dir.file("settings.json"))
        << R"({"data_dir": ")" << dir.file("settings-data") << R"("})";
    int status = -1;
    std::string text =
        test_support::RunPatrol("run --fresh --settings \"" + dir.file("settings.json") + "\" \"" +
                                    dir.file("scenarios/f.json") + "\"",
                                status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_FALSE(std::filesystem::exists(dir.file("settings-data"))) << text;
    // An explicit data folder contradicts --fresh, so the command is refused with 2. A data_dir
    // from the settings file, as in the run above, is passed over instead.
    text = test_support::RunPatrol(
        "run --fresh --data-dir \"" + dir.file("d") + "\" \"" + dir.file("scenarios/f.json") + "\"",
        status);
    EXPECT_EQ(status, 2) << text;
    EXPECT_NE(text.find("excludes"), std::string::npos) << text;
}

}  // namespace
