#include <cmath>

#include "platform/core/routine.h"
#include "platform/world/screen_fader.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::ScreenFader;

class FaderTest : public WorldTest {
  protected:
    ScreenFader& fader(float start = 0) {
        platform::GameObject& o = engine.CreateObject("ScreenFader");
        // Created inactive so the start opacity is in place before Awake reads it.
        o.SetActive(false);
        auto* f = o.AddComponent<ScreenFader>();
        f->startOpacity = start;
        o.SetActive(true);
        return *f;
    }
};

TEST_F(FaderTest, InstanceIsTheSceneFaderAndGoesWithIt) {
    EXPECT_EQ(ScreenFader::instance(), nullptr);
    ScreenFader& f = fader();
    EXPECT_EQ(ScreenFader::instance(), &f);
    engine.DestroyImmediate(&f.gameObject());
    EXPECT_EQ(ScreenFader::instance(), nullptr);
}

// The darken of the officer's arrival is queued behind the clear still running from the
// player's arrival: it starts only when that clear has finished.
TEST_F(FaderTest, DarkenQueuedBehindClearStartsWhenTheClearHasFinished) {
    ScreenFader& f = fader(1);
    f.clear(1);
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);
    f.darken(1);
    EXPECT_EQ(f.pending(), 2u);
    seconds(0.2);
    EXPECT_NEAR(f.opacity(), 0.3f, 1e-4) << "still clearing";
    seconds(0.3);
    EXPECT_NEAR(f.opacity(), 0.0f, 1e-4) << "the clear has just finished";
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 1.0f, 1e-4);
    EXPECT_FALSE(f.busy());
}

// A clear on a clear screen is done at once, so a darken behind it starts straight away.
TEST_F(FaderTest, RequestWhoseTargetIsReachedFinishesAtOnce) {
    ScreenFader& f = fader(0);
    f.clear(2);
    EXPECT_EQ(f.pending(), 0u);
    f.darken(1);
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);

    f.darken(3);  // queued behind the running darken; reached when its turn comes
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 1.0f, 1e-4);
    EXPECT_EQ(f.pending(), 0u);
}

TEST_F(FaderTest, MovesFromItsCurrentValueAtOneOverTPerSecond) {
    ScreenFader& f = fader(0);
    f.darken(1);
    seconds(0.4);
    f.clear(2);  // starts at 1 when the darken finishes, then 0.5 per second
    seconds(0.6);
    EXPECT_NEAR(f.opacity(), 1.0f, 1e-4);
    seconds(1.0);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);
}

TEST_F(FaderTest, StandsStillAtScaleZeroAndResumesWithGameTime) {
    ScreenFader& f = fader(0);
    f.darken(1);
    seconds(0.3);
    engine.set_timeScale(0);
    seconds(5);
    EXPECT_NEAR(f.opacity(), 0.3f, 1e-4);
    f.clear(1);  // a request at scale 0 waits as well
    seconds(1);
    EXPECT_NEAR(f.opacity(), 0.3f, 1e-4);
    engine.set_timeScale(1);
    seconds(0.7);
    EXPECT_NEAR(f.opacity(), 1.0f, 1e-4);
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);
}

TEST_F(FaderTest, HalfSpeedGameTimeHalvesTheRate) {
    ScreenFader& f = fader(0);
    engine.set_timeScale(0.5f);
    f.darken(1);
    seconds(1);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-4);
}

TEST_F(FaderTest, NoDurationJumpsToTheTargetWhenItsTurnComes) {
    for (float bad : {0.0f, -1.0f, std::nanf("")}) {
        ScreenFader& f = fader(0);
        f.darken(bad);
        EXPECT_FLOAT_EQ(f.opacity(), 1.0f) << bad;
        f.clear(1);
        f.darken(bad);  // behind the clear
        seconds(0.5);
        EXPECT_NEAR(f.opacity(), 0.5f, 1e-4) << bad;
        seconds(0.5);
        EXPECT_FLOAT_EQ(f.opacity(), 1.0f) << bad;
        engine.DestroyImmediate(&f.gameObject());
    }
}

// A script's routine asks for a fade after the frame's updates; the fade still counts from the
// moment of the request, so the pickup timeline lands on whole seconds.
class FadeAfterWait : public platform::Component {
  public:
    void Awake() override { StartCoroutine(run()); }
    platform::Routine run() {
        co_await platform::wait_seconds(1.0f);
        ScreenFader::instance()->clear(1);
    }
};

TEST_F(FaderTest, PickupTimelineCountsFromEachRequest) {
    ScreenFader& f = fader(0);
    f.darken(1);  // P
    make("Script").AddComponent<FadeAfterWait>();
    seconds(1);  // P + 1: covered, the clear starts
    EXPECT_NEAR(f.opacity(), 1.0f, 1e-4);
    EXPECT_EQ(f.pending(), 1u);
    seconds(0.5);
    EXPECT_NEAR(f.opacity(), 0.5f, 1e-3);
    seconds(0.5);  // P + 2: clear
    EXPECT_NEAR(f.opacity(), 0.0f, 1e-3);
}

}  // namespace
}  // namespace worldtest
