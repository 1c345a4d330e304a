// The game's sound through SDL's disk audio driver: the device writes what it plays into a raw
// file at the pace of a real device, and sox measures stretches of it.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/services/audio.h"
#include "platform/window/audio_output.h"
#include "progress/preferences.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;

// sox's "Maximum amplitude" of `seconds` of the raw file from `start` (0..1 of full scale).
double peak(const std::string& file, double start, double seconds) {
    const std::string cmd = "sox -t raw -r " + std::to_string(kRate) + " -e signed -b 16 -c 1 '" +
                            file + "' -n trim " + std::to_string(start) + " " +
                            std::to_string(seconds) + " stat 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    if (!pipe) return -1;
    std::string text;
    std::array<char, 512> buf;
    while (fgets(buf.data(), int(buf.size()), pipe.get()))
        text += buf.data();
    const std::string key = "Maximum amplitude:";
    const size_t at = text.find(key);
    if (at == std::string::npos) {
        ADD_FAILURE() << cmd << "\n" << text;
        return -1;
    }
    return std::stod(text.substr(at + key.size()));
}

class AudioDiskTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    test_support::TempDir dir;
    std::string file = dir.file("sound.raw");
};

// Two clicks on the main menu, 0.6 s apart: the privacy panel's accept button (a plain button,
// so its click is a one-shot) and "remove ads" (the menu plays its own click source). The file is
// silent up to each click, holds it within a device buffer or so of the frame that made it, and
// is silent again after it.
TEST_F(AudioDiskTest, TheMainMenuClicksLandInTheFileWhereTheyWereMade) {
    game::Preferences::DropInstanceForTests();  // the store is new for this run
    platform::window::AudioOutput output({kRate, 1024});
    std::string error;
    if (!output.open(error)) {
        if (error.find("not available") != std::string::npos) GTEST_SKIP() << error;
        FAIL() << error;
    }

    const double dt = 0.02;
    int frame = 0;
    Clock::time_point first_frame;
    uint64_t one_shots_seen = 0;
    int plays_seen = 0;
    // Where in the device's stream each click was handed over: the samples it had taken by then,
    // in seconds (the file's own clock, whatever the pace of the driver's thread).
    std::vector<double> click_at;
    app::RunOptions options;
    options.print_log = false;
    options.after_frame = [&] {
        platform::Engine& e = platform::engine();
        output.update(e);
        const platform::Audio& a = e.audio();
        if (a.one_shots() != one_shots_seen || a.plays() != plays_seen) {
            click_at.push_back(double(output.samples_played()) / kRate);
            one_shots_seen = a.one_shots();
            plays_seen = a.plays();
        }
        // Frames at the pace of the game in a window.
        if (frame++ == 0) first_frame = Clock::now();
        std::this_thread::sleep_until(first_frame + std::chrono::duration_cast<Clock::duration>(
                                                        std::chrono::duration<double>(frame * dt)));
    };
    std::ostringstream log;
    app::ScenarioRunner runner(log, options);
    const app::Json scenario = app::Json::parse(R"({
        "scene": "MainMenu",
        "steps": [
            {"seconds": 0.6},
            {"click": "OnClickContinueButton"},
            {"seconds": 0.6},
            {"click": "btn_rate_Now"},
            {"seconds": 0.8}
        ]})");
    ASSERT_EQ(runner.Run(scenario, "clicks.json"), 0) << log.str();
    output.close();  // the driver writes its last buffer

    ASSERT_EQ(click_at.size(), 2u) << "one sound for each click";
    const double before = 0.06, within = 0.2, after = 0.25;
    const double c1 = click_at[0], c2 = click_at[1];
    // The clicks are 0.6 s of game time apart, but a device thread starved by a loaded machine
    // takes fewer samples meanwhile; the checks below need only that their windows do not meet.
    ASSERT_GT(c2 - c1, before + after + 0.05) << "the clicks at " << c1 << " and " << c2;
    EXPECT_EQ(peak(file, 0, c1 - before), 0) << "silent before the first click at " << c1;
    EXPECT_GT(peak(file, c1 - before, within + before), 0.2) << "the first click near " << c1;
    EXPECT_EQ(peak(file, c1 + after, c2 - before - c1 - after), 0) << "silent between";
    EXPECT_GT(peak(file, c2 - before, within + before), 0.2) << "the second click near " << c2;
    EXPECT_EQ(peak(file, c2 + after, 0.3), 0) << "silent after";
}

}  // namespace
