// Level 9's survey chain: the bike held by its driving flag only, the second routine of a
// double arrival ending unrun, the market handing the bike back without a fade, and the goal.

#include "levels/survey_chain.h"
#include "level_fixture.h"

namespace leveltest {
namespace {

// The tests follow one bike, camera, rider, beacon and walking officer through two survey points
// and a market that all hold pointers to the same objects. Arrival at a point clears the driving
// flag at once, and a routine swaps rider for walking officer two seconds later, then switches the
// point off. Entering the market with the walking officer reverses that swap. What one volume
// leaves behind is thus the starting state of the next, though some tests enter the chain midway.
class SurveyChainTest : public LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        bike = &Car("Motorbike");
        cam = &Object("SurveyCamera", false);
        rider = &Object("PoliceOfficer");
        light = &Object("Beacon");
        walker = &Walker("WalkingOfficer", "officer", false);
        second = &Volume<game::secndsurvey>("Survey2", {60, 0, 0});
        Fill(*second);
        // The second point starts switched off, so finding it active later proves that the first
        // one opened it.
        second->gameObject().SetActive(false);
        first = &Volume<game::frstsurveylevel9>("Survey1");
        Fill(*first);
        first->secndpoint = &second->gameObject();
        market = &Volume<game::entermarket>("Market", {0, 0, 60});
        market->cam = cam;
        market->policeofficer = rider;
        market->vehbike = bike;
        market->officer2 = walker;
        Frames(1);
    }
    // Taking the common base lets both survey points be wired to the same objects; secndpoint
    // belongs to the first alone and is set apart.
    void Fill(game::SurveyPoint& s) {
        s.cam = cam;
        s.policeofficer = rider;
        s.vehbike = bike;
        s.light = light;
        s.officer2 = walker;
    }
    GameObject *bike, *cam, *rider, *light, *walker;
    game::frstsurveylevel9* first;
    game::secndsurvey* second;
    game::entermarket* market;
};

TEST_F(SurveyChainTest, FirstSurveyOpensTheSecondAndShowsTheWalkingOfficer) {
    Enter(*bike, first->gameObject());
    EXPECT_FALSE(Driving(*bike));
    EXPECT_FALSE(Kinematic(*bike)) << "the bike is not made kinematic";
    EXPECT_TRUE(second->gameObject().activeSelf());
    EXPECT_EQ(light->transform().position(), second->transform().position());
    EXPECT_TRUE(light->activeSelf());
    EXPECT_FALSE(MarkerShown(first->gameObject()));
    // 1.98 s is one 0.02 s step short of the two-second wait, so the swap must happen in exactly
    // the next step.
    Seconds(1.98);
    EXPECT_TRUE(rider->activeSelf());
    Frames(1);
    EXPECT_FALSE(rider->activeSelf());
    EXPECT_TRUE(cam->activeSelf());
    EXPECT_TRUE(walker->activeSelf());
    EXPECT_FALSE(first->gameObject().activeSelf());
}

TEST_F(SurveyChainTest, SecondArrivalWithinTheWaitEndsUnrun) {
    Enter(*bike, first->gameObject());
    Seconds(1.0);
    Leave(*bike);
    Enter(*bike, first->gameObject());  // a second routine and a second darken
    EXPECT_EQ(fader->pending(), 0u) << "the second darken found the screen covered";
    EXPECT_EQ(fader->opacity(), 1.0f);
    // The first routine's two seconds end here, while the second, started about a second later,
    // still has about a second to go when the point switches off.
    Seconds(1.0);  // the first routine switched the point off, the second ended with it
    ASSERT_FALSE(first->gameObject().activeSelf());
    EXPECT_EQ(fader->pending(), 1u) << "one clear only";
    // The swap is undone by hand so that a surviving second routine would show itself: it would
    // bring the walker back and hide the rider within the next two seconds.
    walker->SetActive(false);
    rider->SetActive(true);
    Seconds(2.0);
    EXPECT_FALSE(walker->activeSelf());
    EXPECT_TRUE(rider->activeSelf());
}

TEST_F(SurveyChainTest, SecondSurveySwitchesTheBeaconOff) {
    // The point is switched on by hand, so this test does not depend on the first survey having
    // run.
    second->gameObject().SetActive(true);
    Frames(1);
    Enter(*bike, second->gameObject());
    EXPECT_FALSE(light->activeSelf());
    EXPECT_FALSE(Driving(*bike));
    EXPECT_FALSE(MarkerShown(second->gameObject()));
}

TEST_F(SurveyChainTest, MarketHandsTheBikeBackAtOnceWhateverTheFader) {
    Enter(*bike, first->gameObject());
    // 2.1 s is just past the wait, so the walking officer is out and can walk into the market.
    Seconds(2.1);
    ASSERT_TRUE(walker->activeSelf());
    // A darken in progress gives the fader a state that the market could disturb; an equal pending
    // count afterwards shows that it neither queued nor removed anything.
    fader->darken(5);
    size_t pending = fader->pending();
    Enter(*walker, market->gameObject());
    EXPECT_TRUE(Driving(*bike));
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_TRUE(rider->activeSelf());
    EXPECT_FALSE(walker->activeSelf());
    EXPECT_EQ(fader->pending(), pending);
    // Unlike a survey point, the market stays active after use.
    EXPECT_TRUE(market->gameObject().activeSelf());
}

TEST_F(SurveyChainTest, GoalCompletesWithoutAnySurveyAndFreezesTime) {
    game::GameManager& gm = Manager();
    // Neither survey point nor the market is entered before the goal, so completion depends on the
    // goal's own trigger.
    auto& goal = Volume<game::endlevel9>("Goal9", {0, 0, -100});
    goal.policeofficer = rider;
    GameObject& officer = Walker("GoalOfficer");
    Frames(1);
    Enter(officer, goal.gameObject());
    EXPECT_TRUE(gm.isCompleted);
    EXPECT_FALSE(rider->activeSelf());
    EXPECT_EQ(engine.timeScale(), 0.0f);
}

}  // namespace
}  // namespace leveltest
