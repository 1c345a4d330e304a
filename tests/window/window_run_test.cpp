// The window drawn offscreen (SDL's offscreen driver, EGL on Mesa's software renderer), through
// the real executable: reference views match their pictures, screenshots have the asked size
// and are skipped headless, and a missing display is one line and exit status 2.
//
// Reference pictures live in tests/reference/ beside the scenarios that make them;
// scripts/update-references draws them again.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "tests/window/image_compare.h"

namespace {

namespace fs = std::filesystem;
using windowtest::compare;
using windowtest::describe;

// The same settings CI uses: offscreen, software GL, two rasteriser threads. Under the
// sanitizers, leak checks are off in these children only: Mesa's driver, unloaded at exit,
// leaves a few allocations that the leak checker cannot name or suppress.
const std::string kOffscreen =
    "SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 "
    "LSAN_OPTIONS=detect_leaks=0 ";

struct Outcome {
    int status;
    std::string output;
};

Outcome run(const std::string& env, const std::string& args) {
    fs::path log =
        fs::temp_directory_path() / ("patrol-window-test-" + std::to_string(::getpid()) + ".log");
    std::string cmd =
        env + "\"" PATROL_PATROL_EXE "\" " + args + " > \"" + log.string() + "\" 2>&1";
    int raw = std::system(cmd.c_str());
    std::ifstream in(log);
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(log);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out};
}

std::optional<platform::Picture> read_png(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    return platform::DecodePicture(bytes, 8192);
}

class WindowRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("patrol-shots-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);  // kept for a look when something failed
    }
    fs::path dir;
};

// Each scenario of tests/reference/ is a CTest case of its own (reference.NAME, and
// reference_fallback.NAME without base instances: tests/reference_view.cpp); here, that every
// level has its opening view among them and that each scenario takes a picture.
TEST(ReferenceViews, EveryLevelHasOneAndEveryScenarioTakesAPicture) {
    const fs::path refs = fs::path(PATROL_SOURCE_DIR) / "tests/reference";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(refs))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    for (int level = 1; level <= 10; ++level)
        EXPECT_NE(std::find(names.begin(), names.end(), "level" + std::to_string(level) + "_view"),
                  names.end())
            << "no reference view of level " << level;
    for (const std::string& name : names) {
        std::ifstream in(refs / (name + ".json"));
        const nlohmann::json data = nlohmann::json::parse(in, nullptr, true, true);
        bool shoots = false;
        for (const nlohmann::json& step : data.at("steps"))
            shoots = shoots || step.contains("screenshot");
        EXPECT_TRUE(shoots) << name << ": a reference scenario without a screenshot step";
    }
}

TEST_F(WindowRun, ScreenshotTakesTheAskedSizeAndHeadlessRunsSkipIt) {
    fs::path scenario = dir / "shot.json";
    fs::create_directories(dir);
    std::ofstream(scenario) << R"({"scene": "CharacterShowcase",
        "steps": [{"frames": 2}, {"screenshot": "small"}, {"frames": 1}]})";
    fs::path shots = dir / "new" / "folder";
    Outcome r = run(kOffscreen, "run --window \"" + scenario.string() +
                                    "\" --size 320x180 --screenshots \"" + shots.string() + "\"");
    ASSERT_EQ(r.status, 0) << r.output;
    auto pic = read_png(shots / "small.png");
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->width, 320);
    EXPECT_EQ(pic->height, 180);
    // The sky is at the top and the floor at the bottom: GL's bottom-up rows were turned over.
    auto at = [&](int x, int y) { return &pic->rgba[(static_cast<size_t>(y) * 320 + x) * 4]; };
    EXPECT_EQ(at(160, 2)[0], 0x9C);
    EXPECT_NE(at(160, 170)[0], 0x9C);

    // Headless, from a folder of its own: no default screenshots/ folder appears there.
    fs::path headless = dir / "headless";
    fs::create_directories(headless);
    r = run("cd \"" + headless.string() + "\" && ", "run \"" + scenario.string() + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::is_empty(headless));
}

// A scripted window lays out at its own size, as a played one does: a tap at the centre that
// `patrol layout --size` gives a button takes it at every shape the game ships for (the consent
// panel's Continue moves with the screen's width and its safe area).
TEST_F(WindowRun, AScriptedWindowTapsWhereTheLayoutAtItsSizeSaysButtonsAre) {
    fs::create_directories(dir);
    for (const char* size : {"1280x720", "1920x1080", "2340x1080"}) {
        SCOPED_TRACE(size);
        Outcome layout = run("", std::string("layout MainMenu --size ") + size);
        ASSERT_EQ(layout.status, 0) << layout.output;
        std::optional<std::pair<float, float>> centre;
        std::istringstream lines(layout.output);
        for (std::string l; std::getline(lines, l);) {
            const nlohmann::json node = nlohmann::json::parse(l);
            if (node["path"] != "ConsentCanvas/pnPrivacyPolicy/OnClickContinueButton") continue;
            const auto& r = node["rect"];
            centre = {r[0].get<float>() + r[2].get<float>() / 2,
                      r[1].get<float>() + r[3].get<float>() / 2};
        }
        ASSERT_TRUE(centre) << layout.output;
        fs::path scenario = dir / "tap.json";
        std::ofstream(scenario, std::ios::trunc) << R"({"scene": "MainMenu", "fresh": true,
                "settings": {"promo.feed_url.android": "http://127.0.0.1:9/feed.xml"},
                "steps": [{"frames": 2},
                {"expect": {"active": "pnPrivacyPolicy"}},
                {"tap": [)" << centre->first << ", "
                                                 << centre->second << R"(]}, {"frames": 2},
                {"expect": {"inactive": "pnPrivacyPolicy"}},
                {"expect": {"pref": "PolicyAgreed", "equals": 1}}]})";
        Outcome r = run(kOffscreen, "run --window \"" + scenario.string() + "\" --size " + size);
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

TEST_F(WindowRun, BadScreenshotNamesAndSizesAreBadInput) {
    fs::create_directories(dir);
    struct Case {
        const char* steps;
        const char* args;
        const char* expected;
    };
    const Case cases[] = {
        {R"([{"screenshot": "../escape"}])", "", "plain file name"},
        {R"([{"screenshot": 3}])", "", "'screenshot' takes"},
        {R"([{"frames": 1}])", "--size 12x9000",
         "--size: expected WxH with sides from 16 to 16384"},
        {R"([{"frames": 1}])", "--size big", "--size: expected WxH with sides from 16 to 16384"},
    };
    for (const Case& c : cases) {
        fs::path scenario = dir / "bad.json";
        std::ofstream(scenario, std::ios::trunc)
            << R"({"scene": "CharacterShowcase", "steps": )" << c.steps << "}";
        Outcome r = run(kOffscreen, "run --window \"" + scenario.string() + "\" " + c.args);
        EXPECT_EQ(r.status, 2) << c.steps << c.args << r.output;
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << r.output;
    }
}

TEST_F(WindowRun, WindowClosesCleanlyAndRefusesToOpenWithoutADisplay) {
    fs::path data = dir / "data";
    Outcome r =
        run(kOffscreen, "window --scene CharacterShowcase --quit-after-frames 3 --data-dir \"" +
                            data.string() + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(data / "progress.db"));  // progress flushed on the way out

    // The debug log reaches the terminal only when asked for.
    const std::string level_one = "SDL_AUDIODRIVER=dummy " + kOffscreen;
    r = run(level_one, "window --level 1 --quit-after-frames 3 --fresh");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    r = run(level_one, "window --level 1 --quit-after-frames 3 --fresh --log");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("    0.000 level 1\n"), std::string::npos) << r.output;

    // No display, or one that does not answer (SDL falls back to its offscreen driver), and no
    // offscreen driver asked for: one line naming it, exit 2, for a played window and a
    // scenario's alike.
    const std::string scenario = PATROL_SOURCE_DIR "/assets/scenarios/fe_rate_counter.json";
    // Leak checks off as in every window child: SDL's D-Bus probing leaves an allocation of
    // libdbus behind.
    const std::string no_display =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER LSAN_OPTIONS=detect_leaks=0 ";
    // A desktop session's runtime folder, or SDL's Wayland attempt complains of its absence.
    const fs::path runtime = dir / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // As for the offscreen runs, the leak check is off: SDL's start on a display that does not
    // answer leaves an allocation of libdbus behind.
    const std::string dead_display =
        "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:77 LSAN_OPTIONS=detect_leaks=0 "
        "XDG_RUNTIME_DIR=\"" +
        runtime.string() + "\" ";
    const struct {
        std::string env, args, line;
    } cases[] = {
        {no_display, "window --quit-after-frames 1 --fresh",
         "window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {no_display, "run --window " + scenario,
         "window: no display (DISPLAY and WAYLAND_DISPLAY are unset)"},
        {dead_display, "window --quit-after-frames 1 --fresh",
         "window: cannot open the display DISPLAY=:77 (SDL fell back to its offscreen driver"},
        {dead_display, "run --window " + scenario,
         "window: cannot open the display DISPLAY=:77 (SDL fell back to its offscreen driver"},
    };
    for (const auto& c : cases) {
        r = run(c.env, c.args);
        EXPECT_EQ(r.status, 2) << c.args << r.output;
        EXPECT_EQ(r.output.rfind(c.line, 0), 0u) << c.args << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << c.args << r.output;
    }
}

TEST_F(WindowRun, AMissingFontSoundDeviceOrOpenGlIsOneLine) {
    fs::create_directories(dir);
    const fs::path not_a_font = dir / "font.ttf";
    std::ofstream(not_a_font) << "not a font";
    struct Case {
        const char* what;
        std::string env, args;
        int status;
        const char* line;
    } cases[] = {
        {"a font file that does not exist", "", "--set window.font=" + (dir / "none.ttf").string(),
         0, "does not exist"},
        {"a file that is no font", "", "--set window.font=" + not_a_font.string(), 0,
         "is not a TrueType font"},
        {"no OpenGL 3.3", "MESA_GL_VERSION_OVERRIDE=3.0 ", "", 2, "OpenGL 3.3 is not available"},
        {"no sound device", "SDL_AUDIODRIVER=alsa AUDIODEV=no_such_device ", "", 0,
         "audio: no sound device"},
    };
    for (const Case& c : cases) {
        // Two frames: the sound device opens once the first frame is on screen.
        Outcome r = run(kOffscreen + "SDL_AUDIODRIVER=dummy " + c.env,
                        "window --scene CharacterShowcase --quit-after-frames 2 --fresh " + c.args);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.output;
        // Besides the game's own log lines, only the one line that says what is missing.
        std::istringstream lines(r.output);
        std::vector<std::string> other;
        for (std::string l; std::getline(lines, l);)
            if (l.size() < 10 || l[9] != ' ' || l.find('.') != 5) other.push_back(l);
        ASSERT_EQ(other.size(), 1u) << c.what << "\n" << r.output;
        EXPECT_NE(other[0].find(c.line), std::string::npos) << c.what << "\n" << r.output;
    }
}

// A mesh file that does not parse is a bad file, as a scene file is: the window does not open
// and one line names the file, the line, the column and the key.
TEST_F(WindowRun, AMeshFileThatDoesNotParseIsABadFile) {
    const fs::path assets = dir / "assets";
    fs::create_directories(assets / "meshes");
    for (const auto& entry : fs::directory_iterator(PATROL_SOURCE_DIR "/assets"))
        if (entry.path().filename() != "meshes")
            fs::create_directory_symlink(entry.path(), assets / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(PATROL_SOURCE_DIR "/assets/meshes"))
        fs::copy_file(entry.path(), assets / "meshes" / entry.path().filename());
    std::ofstream(assets / "meshes" / "zz_bad.json")
        << "{\"meshes\": {\"m\": {\"parts\": [{\"shape\": \"Cube\", \"size\": [1e999, 1, 1]}]}}}";
    Outcome r = run(kOffscreen + "SDL_AUDIODRIVER=dummy ",
                    "window --scene CharacterShowcase --quit-after-frames 1 --fresh --set "
                    "assets_dir=\"" +
                        assets.string() + "\"");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_EQ(r.output,
              "window: meshes/zz_bad.json: line 1, column 56: not valid JSON at "
              "\"meshes/m/parts/0/size/0\": number overflow parsing '1e999'\n");
}

TEST_F(WindowRun, ARecordingThatCannotBeWrittenStopsBeforeThePlay) {
    const std::string missing_folder = (dir / "no" / "such" / "session.json").string();
    const std::pair<std::string, const char*> cases[] = {
        {"--record \"" + missing_folder + "\"", "cannot be written"},
        {"--autoplay --record session.json", "does not go with --autoplay"},
    };
    for (const auto& [args, line] : cases) {
        Outcome r = run(kOffscreen + "SDL_AUDIODRIVER=dummy ",
                        "window --fresh --quit-after-frames 1 " + args);
        EXPECT_EQ(r.status, 2) << args << "\n" << r.output;
        EXPECT_NE(r.output.find(line), std::string::npos) << args << "\n" << r.output;
    }
    EXPECT_FALSE(fs::exists("session.json"));
}

TEST(ImageCompare, ExactOnColourAndSaysWhereWithADiffPicture) {
    platform::Picture a;
    a.width = 4;
    a.height = 2;
    a.rgba.assign(4 * 2 * 4, 100);
    platform::Picture b = a;
    b.rgba[(1 * 4 + 2) * 4 + 1] = 100 + 30;  // (2, 1): green off by 30
    b.rgba[(0 * 4 + 1) * 4 + 0] = 100 + 1;   // (1, 0): red off by one
    b.rgba[(0 * 4 + 3) * 4 + 3] = 0;         // alpha is not compared
    auto c = compare(a, b);
    EXPECT_TRUE(c.same_size);
    EXPECT_EQ(c.differing, 2);
    EXPECT_DOUBLE_EQ(c.share, 2.0 / 8);
    EXPECT_EQ(c.min_x, 1);
    EXPECT_EQ(c.max_x, 2);
    EXPECT_EQ(c.max_y, 1);
    EXPECT_NE(describe(c).find("(2, 1) 100,100,100 vs 100,130,100"), std::string::npos)
        << describe(c);
    EXPECT_EQ(describe(compare(a, a)), "identical");
    // The diff: red where they differ, the expected picture dimmed elsewhere, opaque.
    platform::Picture d = windowtest::diff_picture(a, b);
    auto px = [&](int x, int y) { return &d.rgba[(static_cast<size_t>(y) * 4 + x) * 4]; };
    EXPECT_EQ(px(2, 1)[0], 255);
    EXPECT_EQ(px(2, 1)[1], 0);
    EXPECT_EQ(px(1, 0)[0], 255);
    EXPECT_EQ(px(0, 0)[0], 20);
    EXPECT_EQ(px(3, 0)[3], 255);
    platform::Picture wide = a;
    wide.width = 8;
    wide.height = 1;
    EXPECT_FALSE(compare(a, wide).same_size);
}

}  // namespace
