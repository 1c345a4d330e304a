// The countdown (TimeManger) and the time-scale keys (KeyPressPaused).

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <vector>

#include "gameplay/key_press_paused.h"
#include "gameplay/time_manger.h"
#include "mission_fixture.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/ads.h"
#include "platform/services/audio.h"
#include "platform/services/input.h"

namespace missions_test {
namespace {

using game::TimeManger;
using platform::KeyCode;

// Adds a countdown, its label and a manager to the mission world. The clock and label pointers are
// null until Build has run, so every test calls it first.
class CountdownTest : public MissionWorld {
  protected:
    // Wires the clock before any frame has run. It leaves starting the scene to the caller, so a
    // test can still change a reference or choose its own first frame.
    TimeManger& Build(float starting_time) {
        AddManager();
        platform::GameObject& o = AddObject("TimeManger");
        clock = o.AddComponent<TimeManger>();
        clock->startingTime = starting_time;
        label = &AddLabel("Counter", true);
        clock->Counter = label;
        clock->_GamePlay = manager;
        return *clock;
    }
    TimeManger* clock = nullptr;
    platform::Text* label = nullptr;
};

// One frame takes only a fraction of a second off 60, so the rounded label still reads 60. The
// leading space is part of the label's text.
TEST_F(CountdownTest, SixtySecondsReadsSixtyThenFailsOnTheFirstFrameAtOrBelowZero) {
    Build(60);
    StartScene();  // the first frame runs with the scale the manager then froze
    engine.frame(kDt);
    EXPECT_EQ(label->text, " 60");
    // Frame by frame: the failure comes with the first frame whose remaining time is <= 0.
    int frames = 0;
    // The cap of 10000 frames ends the loop if the clock never moves; the check on the remaining
    // time then fails instead of the test hanging. Over is read before each frame, so a failure
    // that came while time was left would be caught.
    while (clock->EndingTime > 0 && frames < 10000) {
        EXPECT_FALSE(Over()) << "remaining " << clock->EndingTime;
        engine.frame(kDt);
        ++frames;
    }
    EXPECT_LE(clock->EndingTime, 0.0f);
    EXPECT_TRUE(Over());
    EXPECT_EQ(LogCount("Game Over Fun"), 1);
    EXPECT_TRUE(engine.audio().paused());
    // The tolerance covers the frame already run before counting began and the rounding that
    // builds up in a float.
    EXPECT_NEAR(frames * kDt, 60.0, 0.1);
}

struct LabelCase {
    float starting_time;
    double dt;
    int frames;
    const char* label;
    // Found by googletest through the argument's type, so a failing case is printed as a sentence
    // and not as raw bytes.
    friend void PrintTo(const LabelCase& c, std::ostream* os) {
        *os << c.starting_time << " s less " << c.frames << " x " << c.dt << " s reads '" << c.label
            << "'";
    }
};

// The fixture is already a googletest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CountdownLabelTest : public CountdownTest, public ::testing::WithParamInterface<LabelCase> {};

// The steps of 0.5 and 0.25 are exact in binary, so the remaining time lands exactly on a half. 3
// - 0.5 leaves 2.5, which reads 2, while 4 - 0.5 leaves 3.5, which reads 4: ties go to the even
// number, not always up.
TEST_P(CountdownLabelTest, RoundsHalfToEven) {
    const LabelCase& c = GetParam();
    Build(c.starting_time);
    // The manager's Start freezes time in the first frame; keep it running for this check.
    engine.frame(0.0);
    engine.set_timeScale(1.0f);
    engine.frames(c.frames, c.dt);
    EXPECT_EQ(label->text, c.label);
}

// In the last two cases 1 s reaches 0 on the second half-second frame. Six such frames would
// otherwise bring it to -2, so a label of 0 shows that counting stopped.
INSTANTIATE_TEST_SUITE_P(Labels, CountdownLabelTest,
                         ::testing::Values(LabelCase{3.0f, 0.5, 1, " 2"},    // 2.5
                                           LabelCase{4.0f, 0.5, 1, " 4"},    // 3.5
                                           LabelCase{2.0f, 0.5, 1, " 2"},    // 1.5
                                           LabelCase{1.0f, 0.5, 1, " 0"},    // 0.5
                                           LabelCase{3.0f, 0.25, 1, " 3"},   // 2.75
                                           LabelCase{1.0f, 0.5, 3, " 0"},    // time up: stops
                                           LabelCase{1.0f, 0.5, 6, " 0"}));  // and stays

// Label is called directly, with no engine or clock. The values go far beyond the range of an
// integer type, up to 39 digits for the largest float, and must come out without an exponent or a
// decimal point.
TEST(CountdownLabel, LargeTimesReadAsPlainIntegers) {
    const struct {
        float seconds;
        const char* label;
    } cases[] = {
        {99999.5f, " 100000"},  // rounds to even
        {100000.0f, " 100000"},
        {123456789.0f, " 123456792"},  // the float's own value
        {-2.5e6f, " -2500000"},
        {1e20f, " 100000002004087734272"},
        {std::numeric_limits<float>::max(), " 340282346638528859811704183484516925440"},
        {std::numeric_limits<float>::infinity(), " inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(game::TimeManger::Label(c.seconds), c.label) << c.seconds;
}

struct ImmediateCase {
    float starting_time;
    friend void PrintTo(const ImmediateCase& c, std::ostream* os) {
        *os << "startingTime " << c.starting_time;
    }
};
class ImmediateFailureTest : public CountdownTest,
                             public ::testing::WithParamInterface<ImmediateCase> {};

// A start of 0 or below is already up, so the failure must come in the very first frame, without
// waiting for time to pass. That frame is run by hand so that nothing else runs before the checks.
TEST_P(ImmediateFailureTest, NoTimeAtAllFailsOnTheFirstFrame) {
    Build(GetParam().starting_time);
    engine.frame(kDt);
    EXPECT_TRUE(Over());
    EXPECT_TRUE(engine.audio().paused());
    // Even though the manager froze time in that frame's start.
    EXPECT_EQ(engine.timeScale(), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Limits, ImmediateFailureTest,
                         ::testing::Values(ImmediateCase{0.0f}, ImmediateCase{-5.0f}));

TEST_F(CountdownTest, StandsStillAtScaleZeroBeforeTimeIsUp) {
    Build(10);
    StartScene();
    RunFor(2);
    const float left = clock->EndingTime;
    engine.set_timeScale(0.0f);
    engine.frames(1000, kDt);
    // Exact equality is meant: at scale zero nothing at all may be subtracted.
    EXPECT_EQ(clock->EndingTime, left);
    EXPECT_FALSE(Over());
    EXPECT_FALSE(engine.audio().paused());
}

// The time-out sets the scale and pauses the sound once. Were it to do so on every later frame, it
// would undo a pause or a sound setting chosen afterwards.
TEST_F(CountdownTest, AfterTimeIsUpItNeitherCountsNorImposesAnything) {
    Build(1);
    StartScene();
    RunFor(1.1);
    ASSERT_TRUE(Over());
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(engine.audio().paused());
    const float left = clock->EndingTime;
    // The failure flow's wait runs at the scale the time-out set: the interstitial follows.
    RunFor(3);
    EXPECT_EQ(engine.ads().count("interstitial"), 1);
    // A pause pressed afterwards holds, and sound the player turned back on stays on.
    engine.set_timeScale(0.0f);
    engine.audio().set_paused(false);
    engine.frames(10, kDt);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    EXPECT_FALSE(engine.audio().paused());
    EXPECT_EQ(clock->EndingTime, left);
    EXPECT_EQ(label->text, " 0");
    EXPECT_EQ(LogCount("Game Over Fun"), 1);
}

// About 6 s are left when the level is won, and the 20 s that follow would be more than enough to
// run out. The label's text is copied first, as the label itself could change.
TEST_F(CountdownTest, ALevelWonBeforeTimeIsUpStopsTheClock) {
    Build(10);
    StartScene();
    RunFor(4);
    manager->LevelComplete();
    const std::string shown = label->text;
    RunFor(20);
    EXPECT_EQ(label->text, shown);
    EXPECT_FALSE(Over());
    EXPECT_EQ(LogCount("Game Over Fun"), 0);
}

// The manager still exists in the scene but the clock has lost its reference, so the level is not
// failed while the sound is still paused. Time is up after 0.5 s of the 2 s run, and the message
// must not repeat on the frames after that.
TEST_F(CountdownTest, WithoutAManagerTimeStillRunsOutAndIsNamedOnce) {
    Build(0.5f);
    clock->_GamePlay.reset();
    StartScene();
    RunFor(2);
    EXPECT_FALSE(Over());
    EXPECT_TRUE(engine.audio().paused());
    EXPECT_EQ(LogCount("TimeManger: _GamePlay is not set; the failure goes nowhere"), 1);
}

// --- Time-scale keys -------------------------------------------------------------------------

struct KeyCase {
    const char* name;
    // An empty inner list is a frame in which no key goes down.
    std::vector<std::vector<KeyCode>> frames;  // keys going down, frame by frame
    float scale;                               // after the last frame
};

class KeyTest : public MissionWorld, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTest, SetsTheScaleOfTheFirstKeyInTestOrder) {
    const KeyCase& c = GetParam();
    AddObject("Keys").AddComponent<game::KeyPressPaused>();
    engine.frame(kDt);
    // Set after the first frame, so that nothing done at start can replace it. A result of 0.5
    // then means that no key acted, which a start at 1 could not tell apart from the Zero key.
    engine.set_timeScale(0.5f);  // none of the four speeds
    for (const auto& keys : c.frames) {
        for (KeyCode k : keys)
            engine.input().PressNextFrame(k);
        engine.frame(kDt);
    }
    EXPECT_FLOAT_EQ(engine.timeScale(), c.scale);
    EXPECT_FALSE(engine.audio().paused());
}

// Keys pressed together are listed in reverse, so the result cannot come from the order of
// pressing: 0 with 8 gives 0.05, and 9 with 7 gives 0. In separate frames the later key wins, and
// Zero works even from a frozen scale.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTest,
    ::testing::Values(
        KeyCase{"Seven", {{KeyCode::Alpha7}}, 0.0f}, KeyCase{"Eight", {{KeyCode::Alpha8}}, 0.05f},
        KeyCase{"Nine", {{KeyCode::Alpha9}}, 0.3f}, KeyCase{"Zero", {{KeyCode::Alpha0}}, 1.0f},
        KeyCase{"EightThenZero", {{KeyCode::Alpha8}, {KeyCode::Alpha0}}, 1.0f},
        KeyCase{"ZeroResumesAFreeze", {{KeyCode::Alpha7}, {}, {KeyCode::Alpha0}}, 1.0f},
        KeyCase{"EightAndZeroTogether", {{KeyCode::Alpha0, KeyCode::Alpha8}}, 0.05f},
        KeyCase{"NineAndSevenTogether", {{KeyCode::Alpha9, KeyCode::Alpha7}}, 0.0f},
        KeyCase{"AllFourTogether",
                {{KeyCode::Alpha0, KeyCode::Alpha9, KeyCode::Alpha8, KeyCode::Alpha7}},
                0.0f},
        KeyCase{"OtherKeys", {{KeyCode::Alpha1, KeyCode::P}}, 0.5f},
        KeyCase{"NoKey", {{}, {}}, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeyPressPausedScene, KeysComeFromSceneDataByName) {
    platform::Engine engine;
    platform::Json data = platform::Json::parse(R"({"objects": [{"name": "Keys", "components": [
        {"type": "KeyPressPaused", "motionSlow0": "P", "motionFast": "Space"}]}]})");
    // The builder takes the data by reference, so the data must outlive the load. The first
    // problem becomes the load's error; an empty string means success.
    engine.register_scene("Keys", [&](platform::Engine& e) {
        auto problems = platform::build_scene(e, data, "Keys.json");
        return problems.empty() ? std::string() : problems.front();
    });
    ASSERT_EQ(engine.load_scene_now("Keys"), "");
    auto* keys = engine.FindObjectOfType<game::KeyPressPaused>();
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->motionSlow0, KeyCode::P);
    // A key the data does not mention keeps its default.
    EXPECT_EQ(keys->motionSlow1, KeyCode::Alpha8);
    engine.input().PressNextFrame(KeyCode::P);
    engine.frame(0.02);
    EXPECT_EQ(engine.timeScale(), 0.0f);
    // Both keys go down in one frame on purpose. If 7 still froze time it would win over 8 and
    // leave 0, so 0.05 proves that P replaced it.
    engine.input().PressNextFrame(KeyCode::Alpha7);  // no longer the freeze key
    engine.input().PressNextFrame(KeyCode::Alpha8);
    engine.frame(0.02);
    EXPECT_FLOAT_EQ(engine.timeScale(), 0.05f);
}

// The scene is built directly to see the whole list of problems: exactly one, naming both the
// field and the bad value so that the data can be corrected.
TEST(KeyPressPausedScene, AnUnknownKeyNameFailsTheLoad) {
    platform::Engine engine;
    platform::Json data = platform::Json::parse(R"({"objects": [{"name": "Keys", "components": [
        {"type": "KeyPressPaused", "motionSlow0": "Alpha77"}]}]})");
    auto problems = platform::build_scene(engine, data, "Keys.json");
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("motionSlow0"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("Alpha77"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace missions_test
