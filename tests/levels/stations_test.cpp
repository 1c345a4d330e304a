// The barrier arm's turn, the refuelling station's wait, gauge and reset, and the guard's
// salute by tag.

#include "levels/stations.h"
#include "level_fixture.h"
#include "platform/ui/ui.h"
#include "platform/world/animation.h"

namespace leveltest {
namespace {

// Each test puts an object in a trigger volume with Enter, lets time pass with Frames or Seconds,
// takes the object out with Leave, and reads the effect from transforms, active flags, the gauge,
// the animator or the log. Steps last 0.02 s, so waits are counted in whole steps. Enter and Leave
// deliver their events before they return, which is why results are checked straight after them.
// The barrier tests build their own volumes, while the fuel and guard fixtures wire one volume
// each in SetUp and run a step before the test body starts.
class StationsTest : public LevelTest {};

float AngleBetween(platform::Quaternion a, platform::Quaternion b) {
    return platform::Quaternion::Angle(a, b);
}

TEST_F(StationsTest, BarrierTurnsOncePerEventAboutItsOwnAxis) {
    struct Case {
        const char* tag;
        float speed;
        float degrees;  // per event
    };
    // The expected turn is 0.02 * 60 * speed: speed 1.5 gives 1.8 degrees and speed 2 gives 2.4.
    // The last two rows have a speed but a tag that must not move the arm, so zero there comes
    // from the tag; in the third row it comes from the speed.
    const Case cases[] = {{"Player", 1.5f, 0.02f * 60 * 1.5f},
                          {"Player1", 2.0f, 0.02f * 60 * 2.0f},
                          {"Player", 0.0f, 0.0f},
                          {"officer", 3.0f, 0.0f},
                          {"Untagged", 3.0f, 0.0f}};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at speed " + std::to_string(c.speed));
        // Barriers of earlier cases stay in the scene, so each new one stands 40 units further
        // along x, where its mover meets no other barrier.
        platform::Vector3 at{float(i) * 40, 0, 0};
        ++i;
        GameObject& arm = Object("Arm" + std::to_string(i));
        // A tilted arm shows the turn is about its own axis, not the world's.
        arm.transform().set_rotation(platform::Quaternion::Euler({0, 90, 0}));
        const platform::Quaternion start = arm.transform().rotation();
        auto& b = Volume<game::barrieropn>("Barrier" + std::to_string(i), at);
        b.Barrier = &arm;
        b.Speed = c.speed;
        GameObject& mover = Walker(std::string("Mover") + std::to_string(i), c.tag);
        Frames(1);
        Enter(mover, b.gameObject());
        EXPECT_NEAR(AngleBetween(start, arm.transform().rotation()), c.degrees, 1e-3);
        // Multiplying on the right applies the turn in the arm's own frame. With the arm yawed by
        // 90 degrees, the same turn about the world's z axis would end in a different orientation.
        // The check above fixes only the size of the turn; this one fixes axis and direction too.
        platform::Quaternion want = start * platform::Quaternion::AngleAxis(c.degrees, {0, 0, -1});
        EXPECT_NEAR(AngleBetween(want, arm.transform().rotation()), 0.0f, 1e-3);
        Seconds(0.5);
        EXPECT_NEAR(AngleBetween(start, arm.transform().rotation()), c.degrees, 1e-3)
            << "staying turns nothing";
        // Leaving turns the arm back by the same angle, so the net turn is zero for every row,
        // including those that never moved.
        Leave(mover);
        EXPECT_NEAR(AngleBetween(start, arm.transform().rotation()), 0.0f, 1e-3);
    }
}

class FuelStationTest : public LevelTest {
  protected:
    // The button and the next goal start inactive, the beacon active and the gauge empty, so each
    // change the station makes later shows as a flipped flag or a gauge above zero.
    void SetUp() override {
        LevelTest::SetUp();
        car = &Car();
        button = &Object("FuelButton", false);
        light = &Object("Beacon");
        next = &Object("NextGoal", false);
        GameObject& gauge_object = Object("Gauge");
        gauge = gauge_object.AddComponent<platform::Image>();
        gauge->fillAmount = 0;
        auto& s = Volume<game::fuelfiiling>("Station");
        s.button = button;
        s.vehcarr = car;
        s.light = light;
        s.endgame = next;
        s.A = gauge;
        station = &s;
        Frames(1);
    }
    GameObject *car, *button, *light, *next;
    platform::Image* gauge;
    game::fuelfiiling* station;
};

TEST_F(FuelStationTest, GaugeStartsAfterHalfASecondAndLeavingLosesEverything) {
    Enter(*car, station->gameObject());
    // The counter starts at 1 and gains 0.02 per step of stay: 20 steps bring it to 1.4, short of
    // the 1.5 it must pass before filling starts.
    Frames(20);  // 0.4 s of stay
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(gauge->fillAmount, 0.0f);
    // Ten more steps bring the counter to 1.6, so the button is shown and the gauge has had about
    // five steps of filling.
    Frames(10);  // 0.6 s
    EXPECT_TRUE(button->activeSelf());
    EXPECT_GT(gauge->fillAmount, 0.0f);

    Leave(*car);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(gauge->fillAmount, 0.0f);
    EXPECT_EQ(station->a, 1.0f);

    // The wait starts anew.
    Enter(*car, station->gameObject());
    // Had the counter kept its 1.6, filling would resume at once; 20 steps without any show that
    // the wait restarted from 1.
    Frames(20);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_EQ(gauge->fillAmount, 0.0f);
}

TEST_F(FuelStationTest, AnyObjectLeavingResetsTheProgress) {
    GameObject& passer = Walker("Passer", "officer");
    Enter(*car, station->gameObject());
    // 40 steps take the counter to about 1.8, well past the wait, so there is progress on the
    // gauge for the passer to wipe out.
    Frames(40);
    ASSERT_GT(gauge->fillAmount, 0.0f);
    Enter(passer, station->gameObject());
    Leave(passer);
    EXPECT_EQ(gauge->fillAmount, 0.0f);
    EXPECT_FALSE(button->activeSelf());
    EXPECT_NEAR(station->a, 1.02f, 1e-4) << "the car's stay of the same step follows the reset";
}

TEST_F(FuelStationTest, OtherTagsStayingLogTheCounterAndChangeNothing) {
    GameObject& officer = Walker("Officer", "officer");
    Enter(officer, station->gameObject());
    // Clearing after Enter drops what the arrival logged, so the count below covers just the 50
    // steps that follow.
    engine.log().clear();
    Frames(50);
    // One line per step, each reading 1, shows that the stay handler runs for this tag too but
    // never advances the counter.
    EXPECT_EQ(Count("1"), 50);
    EXPECT_EQ(station->a, 1.0f);
    EXPECT_FALSE(button->activeSelf());
}

// The first line reads 1 and not 1.02 because the value is written before the step time is added;
// each line therefore shows the counter as the previous stay left it.
TEST_F(FuelStationTest, CounterIsLoggedBeforeEachStayAdds) {
    Enter(*car, station->gameObject());
    engine.log().clear();
    Frames(3);
    ASSERT_EQ(engine.log().lines().size(), 3u);
    EXPECT_EQ(engine.log().lines()[0].text, "1");
    EXPECT_EQ(engine.log().lines()[1].text, "1.02");
    EXPECT_EQ(engine.log().lines()[2].text, "1.04");
}

TEST_F(FuelStationTest, TwoPlayerCollidersFillTwiceAsFast) {
    GameObject& second = Car("SecondBody", {0, 0, -80});
    Enter(second, station->gameObject());
    Enter(*car, station->gameObject());
    Frames(100);
    // Each step adds two step times to the counter (past 1.5 in the 13th step), and twice
    // 0.002 to the gauge from then on: 88 steps of 0.004, where one car would have 0.15.
    EXPECT_NEAR(gauge->fillAmount, 0.352f, 0.003f);
}

TEST_F(FuelStationTest, FullGaugeOpensTheNextObjectiveInTheSameStep) {
    Enter(*car, station->gameObject());
    float before = 0;
    int steps = 0;
    // The station switching itself off ends the loop. The limit of 1000 steps is 20 s, about twice
    // the expected time, so a station that never finishes fails the assertion below instead of
    // hanging the test.
    while (station->gameObject().activeSelf() && steps < 1000) {
        before = gauge->fillAmount;
        Frames(1);
        ++steps;
    }
    ASSERT_FALSE(station->gameObject().activeSelf());
    // The gauge was still short of full before the last step and is full after it, so everything
    // switched below happened in the very step that filled it.
    EXPECT_LT(before, 1.0f);
    EXPECT_EQ(gauge->fillAmount, 1.0f);
    EXPECT_TRUE(next->activeSelf());
    EXPECT_FALSE(button->activeSelf());
    EXPECT_FALSE(light->activeSelf());
    EXPECT_FALSE(MarkerShown(station->gameObject()));
    // About half a second of waiting and ten of filling.
    EXPECT_NEAR(steps * 0.02, 10.5, 0.1);
}

class GuardTest : public LevelTest {
  protected:
    // The animator is attached before the first step runs, and its Bool starts at 0, so a salute
    // seen later was started by an event.
    void SetUp() override {
        LevelTest::SetUp();
        guard = &Volume<game::salutescript>("Guard");
        anim = guard->gameObject().AddComponent<platform::Animator>();
        anim->parameters.push_back({"salute", platform::AnimatorParameterType::Bool, 0});
        Frames(1);
    }
    bool Saluting() { return anim->GetBool("salute"); }
    game::salutescript* guard;
    platform::Animator* anim;
};

TEST_F(GuardTest, PlayerPassingSalutesAndEnds) {
    GameObject& car = Car();
    Enter(car, guard->gameObject());
    EXPECT_TRUE(Saluting());
    Leave(car);
    EXPECT_FALSE(Saluting());
    ASSERT_GE(engine.log().lines().size(), 2u);
    EXPECT_EQ(Count("carenter"), 1);
    EXPECT_EQ(Count("carleave"), 1);
}

// The tags that start and end the salute differ: Player does both, officer only starts it, Player1
// only ends it. The salute therefore outlasts the officer's visit until a Player1 leaves.
TEST_F(GuardTest, OfficerStartsTheSaluteAndPlayer1EndsIt) {
    GameObject& officer = Walker("Officer", "officer");
    Enter(officer, guard->gameObject());
    Leave(officer);
    EXPECT_TRUE(Saluting()) << "an officer leaving does not end it";
    GameObject& second = Walker("Second", "Player1");
    Enter(second, guard->gameObject());
    EXPECT_EQ(Count("carenter"), 1) << "Player1 entering starts nothing";
    Leave(second);
    EXPECT_FALSE(Saluting());
    EXPECT_EQ(Count("carleave"), 1);
}

TEST_F(GuardTest, WithoutAnAnimatorTheGuardWritesOneLine) {
    // This guard stands 50 units from the fixture's guard, which does have an animator, so the car
    // sets off this one alone.
    auto& bare = Volume<game::salutescript>("BareGuard", {50, 0, 0});
    GameObject& car = Car();
    Frames(1);
    Enter(car, bare.gameObject());
    // The missing animator stops the handler before its usual entry line, leaving the skip message
    // as the trace of the event.
    EXPECT_EQ(Count("carenter"), 0);
    EXPECT_EQ(Count("BareGuard: salutescript skips \"Player\" entering, missing animator"), 1);
}

}  // namespace
}  // namespace leveltest
