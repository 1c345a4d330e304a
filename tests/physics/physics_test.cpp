// The physics layer: trigger events (enter / stay / leave per pair of colliders, nothing at scale
// 0, silent leaving), kinematic bodies, ray casts, the character mover, run-time colliders,
// determinism and scene-load errors.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/settings.h"
#include "tests/support/numbered.h"

namespace physicstest {
namespace {

using namespace platform;

// One list for the whole test program, shared by every Recorder even when they live in different
// engines. Whoever starts a run has to clear it: SetUp does so for the fixture, run_crowd for
// itself.
std::vector<std::string>& trace() {
    static std::vector<std::string> t;
    return t;
}

// Writes "frame object Event other" for every trigger call it receives.
struct Recorder : Component {
    void OnTriggerEnter(Collider& o) override { rec("Enter", o); }
    void OnTriggerStay(Collider& o) override { rec("Stay", o); }
    void OnTriggerExit(Collider& o) override { rec("Exit", o); }
    // The words are split at spaces again by events_of, frame_of and what_of, so object names must
    // not contain any.
    void rec(const char* what, Collider& o) {
        std::string other = o.gameObject().name();
        auto all = o.gameObject().GetComponents<Collider>();
        // The index is added only when the other object has several colliders, which keeps the
        // plain name for the usual case and tells the pairs apart otherwise: "Box#0" and "Box#1".
        if (all.size() > 1)
            for (size_t i = 0; i < all.size(); ++i)
                if (all[i] == &o) other += test_support::Numbered("#", static_cast<long long>(i));
        trace().push_back(std::to_string(engine().frame_count()) + " " + gameObject().name() + " " +
                          what + " " + other);
    }
};

// Pushes its body every fixed step.
struct Pusher : Component {
    // The body is looked up on every step, so the push simply does nothing while the object has no
    // Rigidbody.
    Vector3 force;
    void FixedUpdate() override {
        if (auto* rb = gameObject().GetComponent<Rigidbody>()) rb->AddForce(force);
    }
};

class PhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override { trace().clear(); }

    // A still volume: it has no Rigidbody, so it meets things that move but not other still
    // volumes. The Recorder lets a test read the volume's side of each pair.
    GameObject& trigger_box(const std::string& name, Vector3 at, Vector3 size = Vector3::one()) {
        GameObject& o = engine.CreateObject(name);
        o.transform().set_position(at);
        auto* b = o.AddComponent<BoxCollider>();
        b->size = size;
        b->isTrigger = true;
        o.AddComponent<Recorder>();
        return o;
    }
    // A box moving by physics at `speed` along +x, no gravity.
    GameObject& mover(const std::string& name, Vector3 at, Vector3 velocity,
                      Vector3 size = {0.5f, 0.5f, 0.5f}) {
        // Without gravity or drag the velocity stays constant, so positions can be worked out: 5
        // units a second is 0.1 per step of 0.02 s.
        GameObject& o = engine.CreateObject(name);
        o.transform().set_position(at);
        o.AddComponent<BoxCollider>()->size = size;
        auto* rb = o.AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->set_velocity(velocity);
        o.AddComponent<Recorder>();
        return o;
    }
    // Picks the lines received by this object. The comparison that starts after the first space
    // looks at the second word, so lines in which the object is merely the other party are left
    // out.
    std::vector<std::string> events_of(const std::string& obj) {
        std::vector<std::string> out;
        for (auto& l : trace())
            if (l.find(" " + obj + " ") != std::string::npos &&
                l.find(" " + obj + " ") < l.find(" Enter") + 100 &&
                l.substr(l.find(' ') + 1, obj.size() + 1) == obj + " ")
                out.push_back(l);
        return out;
    }
    static int frame_of(const std::string& line) {
        return std::stoi(line.substr(0, line.find(' ')));
    }
    // Cuts out the third word. In "12 Volume Enter Box" the spaces are at 2, 9 and 15, so the
    // result is the 5 characters from 10, "Enter".
    static std::string what_of(const std::string& line) {
        size_t a = line.find(' ');
        size_t b = line.find(' ', a + 1);
        size_t c = line.find(' ', b + 1);
        return line.substr(b + 1, c - b - 1);
    }

    Engine engine;
};

// In 80 steps of 0.1 the box goes from x = -3 to about 5, right through the volume. Both sides of
// the pair are held to the same pattern of events.
TEST_F(PhysicsTest, BoxPassingThroughTriggerGetsOneEnterAStayPerStepAndOneExit) {
    trigger_box("Volume", {0, 0, 0});
    GameObject& box = mover("Box", {-3, 0, 0}, {5, 0, 0});
    engine.frames(80);
    EXPECT_GT(box.transform().position().x, 3.0f) << "the box moves by physics";
    for (const char* who : {"Volume", "Box"}) {
        auto ev = events_of(who);
        ASSERT_GE(ev.size(), 3u) << who;
        EXPECT_EQ(what_of(ev.front()), "Enter") << who;
        EXPECT_EQ(what_of(ev.back()), "Exit") << who;
        // With one line per step the count follows from the two frames: an enter at frame 23 and
        // an exit at 38 make 16 lines, of which 14 are stays.
        int enter = frame_of(ev.front()), exit = frame_of(ev.back());
        // One stay on every step after the enter, up to the step before the exit.
        ASSERT_EQ(int(ev.size()), exit - enter + 1) << who;
        for (size_t i = 1; i + 1 < ev.size(); ++i) {
            EXPECT_EQ(what_of(ev[i]), "Stay") << who << " " << ev[i];
            EXPECT_EQ(frame_of(ev[i]), enter + int(i)) << who;
        }
        // Overlap while |x| < 0.75 (half sizes 0.5 + 0.25) at 0.1 per step: about 15 steps.
        EXPECT_NEAR(exit - enter, 15, 1) << who;
    }
    // The last word of a line is the other object, so each side has to name its partner.
    EXPECT_EQ(events_of("Volume").front().substr(events_of("Volume").front().rfind(' ') + 1),
              "Box");
    EXPECT_EQ(events_of("Box").front().substr(events_of("Box").front().rfind(' ') + 1), "Volume");
}

TEST_F(PhysicsTest, AColliderThatPairsWithNoTriggerPassesVolumesSilentlyButStillCollides) {
    // Either side switched off: the passing car's collider, or the volume's own.
    for (bool volume_side : {false, true}) {
        SCOPED_TRACE(volume_side ? "volume" : "mover");
        trace().clear();
        GameObject& volume = trigger_box("Volume", {0, 0, 0});
        GameObject& box = mover("Box", {-3, 0, 0}, {5, 0, 0});
        (volume_side ? volume : box).GetComponent<BoxCollider>()->pairsWithTriggers = false;
        // At z = 0.6 this box spans 0.35 to 0.85: it overlaps the volume, which reaches 0.5, but
        // clears the first box, which ends at 0.25. The two can travel side by side without
        // touching.
        GameObject& other = mover("Other", {-3, 0, 0.6f}, {5, 0, 0});
        engine.frames(80);
        EXPECT_GT(box.transform().position().x, 3.0f);
        EXPECT_TRUE(events_of("Box").empty()) << ::testing::PrintToString(trace());
        if (volume_side) {
            EXPECT_TRUE(events_of("Other").empty()) << "the volume pairs with nothing";
        } else {
            EXPECT_FALSE(events_of("Other").empty()) << "others still enter the volume";
        }
        // Removed at once, so that the second round, and the wall check after it, begin without
        // the objects of the round before.
        engine.DestroyImmediate(&volume);
        engine.DestroyImmediate(&box);
        engine.DestroyImmediate(&other);
    }
    // It still collides: a wall stops it.
    GameObject& wall = engine.CreateObject("Wall");
    // The wall's near face is at 2 - 0.5 = 1.5, so a box with a half size of 0.25 stops with its
    // centre near 1.25. Nothing in its way would mean about x = 5 after 80 steps.
    wall.transform().set_position({2, 0, 0});
    wall.AddComponent<BoxCollider>()->size = {1, 4, 4};
    GameObject& box = mover("Box", {-3, 0, 0}, {5, 0, 0});
    box.GetComponent<BoxCollider>()->pairsWithTriggers = false;
    engine.frames(80);
    EXPECT_LT(box.transform().position().x, 1.5f);
}

// The volumes stand at x = 0, 10 and 20, so placing a box at one of these values puts it inside
// that volume and nothing else.
TEST_F(PhysicsTest, WithinAStepExitsComeFirstThenEntersThenStaysEachByRegistration) {
    // Three still volumes and three kinematic boxes placed by code, so that one step has an
    // exit, two enters (registered in the other order than they happen along the volumes) and
    // a stay, and each event goes to the volume's object first.
    for (const char* v : {"V1", "V2", "V3"})
        trigger_box(v, {v[1] == '1' ? 0.0f : v[1] == '2' ? 10.0f : 20.0f, 0, 0});
    std::vector<GameObject*> boxes;
    for (const char* name : {"A", "B", "C"}) {
        GameObject& o = engine.CreateObject(name);
        // Parked high above the volumes, the boxes pair with nothing until a test step places
        // them.
        o.transform().set_position({0, 50, 0});
        o.AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        o.AddComponent<Rigidbody>()->isKinematic = true;
        o.AddComponent<Recorder>();
        boxes.push_back(&o);
    }
    auto place = [&](int box, float x) { boxes[size_t(box)]->transform().set_position({x, 0, 0}); };
    // Runs a single step and returns its events without the frame number, so the expected lists do
    // not depend on how many frames went before.
    auto step = [&] {
        trace().clear();
        engine.frames(1);
        std::vector<std::string> out;
        for (auto& l : trace())
            out.push_back(l.substr(l.find(' ') + 1));
        return out;
    };
    place(0, 0);
    EXPECT_EQ(step(), (std::vector<std::string>{"V1 Enter A", "A Enter V1"}));
    // B goes into V3 before C goes into V2, yet V2's enter is expected first: the order in which
    // the volumes were registered decides, not the order of the moves.
    place(1, 20);
    place(2, 10);
    EXPECT_EQ(step(), (std::vector<std::string>{"V2 Enter C", "C Enter V2", "V3 Enter B",
                                                "B Enter V3", "V1 Stay A", "A Stay V1"}));
    // A leaves V1 while the other two boxes stay where they are, so this step must give the exit
    // first and then the stays in volume order.
    place(0, -30);
    EXPECT_EQ(step(), (std::vector<std::string>{"V1 Exit A", "A Exit V1", "V2 Stay C", "C Stay V2",
                                                "V3 Stay B", "B Stay V3"}));
}

// The trigger sits on a child of the kinematic body and moves with it. Events arrive at the child
// that holds the collider, which is why the Recorder is on Probe and not on Sensor.
TEST_F(PhysicsTest, ATriggerCarriedByABodyPairsWithWallsMoversAndVolumes) {
    // The trigger moves: a still solid wall, a solid kinematic box and a still volume each
    // pair with it when it is placed on them, and nothing pairs while it is away.
    GameObject& wall = engine.CreateObject("Wall");
    wall.transform().set_position({10, 0, 0});
    wall.AddComponent<BoxCollider>();
    wall.AddComponent<Recorder>();
    GameObject& solid = engine.CreateObject("Solid");
    solid.transform().set_position({20, 0, 0});
    solid.AddComponent<BoxCollider>();
    solid.AddComponent<Rigidbody>()->isKinematic = true;
    solid.AddComponent<Recorder>();
    trigger_box("Volume", {30, 0, 0});
    GameObject& sensor = engine.CreateObject("Sensor");
    sensor.AddComponent<Rigidbody>()->isKinematic = true;
    GameObject& probe = engine.CreateObject("Probe", &sensor);
    auto* t = probe.AddComponent<SphereCollider>();
    t->isTrigger = true;
    t->radius = 0.3f;
    probe.AddComponent<Recorder>();
    // The sensor rests at the origin with a radius of 0.3 and its nearest neighbour is at x = 10,
    // so these frames must stay silent.
    engine.frames(5);
    EXPECT_TRUE(trace().empty()) << trace().front();
    for (const char* other : {"Wall", "Solid", "Volume"}) {
        SCOPED_TRACE(other);
        GameObject* o = engine.Find(other);
        ASSERT_NE(o, nullptr);
        trace().clear();
        sensor.transform().set_position(o->transform().position());
        engine.frames(1);
        // Two lines are one event told to both sides; more would mean a pair reported twice or a
        // second pair.
        ASSERT_EQ(trace().size(), 2u);
        // Of two triggers the one registered first is the pair's trigger side.
        const bool volume_first = std::string(other) == "Volume";
        // The trigger side is told first. Against the solid objects that is the probe; against
        // Volume it is Volume, whose collider was created earlier.
        EXPECT_EQ(trace()[0].substr(trace()[0].find(' ') + 1),
                  volume_first ? "Volume Enter Probe" : std::string("Probe Enter ") + other);
        // Going back to the origin gets the exit out of the way, and the clear at the top of the
        // next round drops it from the trace.
        sensor.transform().set_position({0, 0, 0});
        engine.frames(1);
    }
}

// The second collider is a unit box and the first a half-size one, so they meet the volume on
// different steps, at about x = -1.5 and -1.25. After 30 steps the object is near x = -1 and both
// have entered.
TEST_F(PhysicsTest, TwoCollidersOfOneObjectAreTwoPairs) {
    trigger_box("Volume", {0, 0, 0}, {2, 2, 2});
    GameObject& box = mover("Box", {-4, 0, 0}, {5, 0, 0});
    box.AddComponent<BoxCollider>()->center = {0, 0.3f, 0};
    engine.frames(30);
    int enters = 0;
    std::vector<std::string> others;
    for (auto& l : events_of("Volume"))
        if (what_of(l) == "Enter") ++enters, others.push_back(l.substr(l.rfind(' ') + 1));
    EXPECT_EQ(enters, 2);
    ASSERT_EQ(others.size(), 2u);
    // The two names differ only by the index that the Recorder adds, which shows that the enters
    // come from two colliders and not twice from one.
    EXPECT_NE(others[0], others[1]);
    // The moving object hears about both pairs too, one enter for each of its colliders.
    int box_enters = 0;
    for (auto& l : events_of("Box"))
        box_enters += what_of(l) == "Enter";
    EXPECT_EQ(box_enters, 2);
}

// The box already overlaps the volume and has a velocity, and the ball has gravity acting on it,
// so each of them would react in the very first step if one ran.
TEST_F(PhysicsTest, NothingFiresOrMovesAtScaleZero) {
    trigger_box("Volume", {0, 0, 0});
    GameObject& box = mover("Box", {0.2f, 0, 0}, {5, 0, 0});  // overlapping from the start
    GameObject& faller = engine.CreateObject("Faller");
    faller.transform().set_position({10, 5, 0});
    faller.AddComponent<SphereCollider>();
    faller.AddComponent<Rigidbody>();
    engine.set_timeScale(0);
    engine.frames(50);
    EXPECT_TRUE(trace().empty()) << trace().front();
    // Compared exactly: even a tiny movement would show that a step had run.
    EXPECT_EQ(box.transform().position(), (Vector3{0.2f, 0, 0}));
    EXPECT_EQ(faller.transform().position(), (Vector3{10, 5, 0}));
    // The overlap that was there all along is reported as an enter once time runs, so nothing is
    // lost by the pause.
    engine.set_timeScale(1);
    engine.frames(1);
    ASSERT_FALSE(trace().empty());
    EXPECT_EQ(what_of(trace().front()), "Enter");
}

// The pair overlaps while |x| < 2.25. After 15 steps the box is at -1.5, well inside, and 40 more
// take it to 2.5, past the far side, so an exit would have come if the volume were still in use.
TEST_F(PhysicsTest, DeactivatingTheTriggerMidStaySendsNoExitAndNothingMore) {
    GameObject& volume = trigger_box("Volume", {0, 0, 0}, {4, 4, 4});
    mover("Box", {-3, 0, 0}, {5, 0, 0});
    engine.frames(15);
    ASSERT_FALSE(events_of("Volume").empty());
    ASSERT_EQ(what_of(events_of("Volume").back()), "Stay");
    size_t before = trace().size();
    volume.SetActive(false);
    engine.frames(40);
    EXPECT_EQ(trace().size(), before) << trace().back();
    for (auto& l : trace())
        EXPECT_NE(what_of(l), "Exit") << l;
}

TEST_F(PhysicsTest, DestroyedMoverInsideLeavesSilently) {
    trigger_box("Volume", {0, 0, 0}, {4, 4, 4});
    GameObject& box = mover("Box", {-3, 0, 0}, {5, 0, 0});
    engine.frames(15);
    ASSERT_EQ(what_of(events_of("Volume").back()), "Stay");
    // The events of the frame in which the object goes away may still be written, so the trace is
    // measured after that frame and must not grow from there on.
    engine.Destroy(&box);  // takes effect at the end of the frame
    engine.frames(1);
    size_t before = trace().size();
    engine.frames(20);
    EXPECT_EQ(trace().size(), before) << trace().back();
    for (auto& l : trace())
        EXPECT_NE(what_of(l), "Exit") << l;
}

// All three colliders overlap at the origin but none has a body. Pairs need at least one side that
// can move, so the overlap alone sends nothing.
TEST_F(PhysicsTest, StaticVolumesNeverTriggerEachOther) {
    trigger_box("A", {0, 0, 0}, {2, 2, 2});
    trigger_box("B", {0.5f, 0, 0}, {2, 2, 2});
    GameObject& wall = engine.CreateObject("Wall");
    wall.AddComponent<BoxCollider>();
    wall.AddComponent<Recorder>();
    engine.frames(10);
    EXPECT_TRUE(trace().empty()) << trace().front();
}

// The car is pushed in three ways: a steady force, a heavy ball thrown at it, and a velocity and
// an impulse set by code. None of them may move it while it is kinematic.
TEST_F(PhysicsTest, KinematicBodyHoldsStillWhateverPushesItAndMovesWhenReleased) {
    GameObject& ground = engine.CreateObject("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>()->size = {100, 1, 100};

    GameObject& car = engine.CreateObject("Car");
    car.transform().set_position({0, 0.5f, 0});
    car.AddComponent<BoxCollider>();
    auto* rb = car.AddComponent<Rigidbody>();
    rb->mass = 1000;
    rb->isKinematic = true;
    // On 1000 kg this force gives 50 units per second squared, so a body that was not held would
    // be far away after a few steps.
    car.AddComponent<Pusher>()->force = {0, 0, 50000};

    // A heavy ball thrown at it.
    GameObject& ball = engine.CreateObject("Ball");
    ball.transform().set_position({-3, 0.5f, 0});
    ball.AddComponent<SphereCollider>()->radius = 0.5f;
    auto* brb = ball.AddComponent<Rigidbody>();
    brb->mass = 5000;
    brb->set_velocity({20, 0, 0});

    engine.frames(100);
    // What is written to a kinematic body must not be stored up either: the velocity reads zero
    // afterwards and the position stays exactly the same.
    rb->set_velocity({0, 0, 30});
    rb->AddForce({0, 0, 1e6f}, ForceMode::Impulse);
    engine.frames(20);
    EXPECT_EQ(car.transform().position(), (Vector3{0, 0.5f, 0}));
    EXPECT_EQ(rb->velocity(), Vector3{});
    EXPECT_LT(ball.transform().position().x, 0.0f)
        << "the ball bounced off, it did not pass through";

    rb->isKinematic = false;  // released
    engine.frames(50);
    EXPECT_GT(car.transform().position().z, 1.0f) << "the push moves it again";

    rb->isKinematic = true;  // and held again, where it is now
    // One step runs before the position is noted, so the comparison starts from a body that is
    // held already.
    engine.frames(1);
    Vector3 held = car.transform().position();
    engine.frames(50);
    EXPECT_EQ(car.transform().position(), held);
}

TEST_F(PhysicsTest, KinematicBodyFollowsItsObjectAndItsTriggersFire) {
    GameObject& volume = trigger_box("Volume", {5, 0, 0});
    (void)volume;
    GameObject& walker = engine.CreateObject("Walker");
    walker.AddComponent<CapsuleCollider>();
    walker.AddComponent<Rigidbody>()->isKinematic = true;
    // Moves 0.1 per frame from x = 0 to 9.9, through the unit volume at 5. The steps are shorter
    // than the volume is wide, so the walker cannot jump over it.
    for (int i = 0; i < 100; ++i) {
        walker.transform().set_position({i * 0.1f, 0, 0});
        engine.frame(0.02);
    }
    auto ev = events_of("Volume");
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(what_of(ev.front()), "Enter");
    EXPECT_EQ(what_of(ev.back()), "Exit");
}

// The jump from x = -30 to -1.45 covers 28.55 in one step. Read as a speed that would be over 1400
// units a second and would throw the car away, so a placed body has to count as standing still.
TEST_F(PhysicsTest, AKinematicBodyPlacedByCodeArrivesAtRestButItsStepMovesStillPush) {
    // A parked 1000 kg car on the ground, and a kinematic walker far away.
    const struct {
        const char* name;
        bool step_moves;  // walk into the car with MovePosition, else jump beside it
        // Bounds on how far the car is displaced. The small allowance in the first case covers
        // pushing apart a slight overlap; the second asks for a real shove.
        float min_push, max_push;
    } cases[] = {
        {"placed against it", false, 0.0f, 0.3f},
        {"walked into it", true, 0.5f, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case builds its own ground, car and walker, so what the previous case did to them
        // cannot show in the result.
        engine.unload_scene();
        GameObject& ground = engine.CreateObject("Ground");
        ground.transform().set_position({0, -0.5f, 0});
        ground.AddComponent<BoxCollider>()->size = {200, 1, 200};
        GameObject& car = engine.CreateObject("Car");
        car.transform().set_position({0, 0.75f, 0});
        car.AddComponent<BoxCollider>()->size = {2, 1.5f, 4};
        car.AddComponent<Rigidbody>()->mass = 1000;
        GameObject& walker = engine.CreateObject("Walker");
        walker.transform().set_position({-30, 1, 0});
        walker.AddComponent<CapsuleCollider>();
        auto* rb = walker.AddComponent<Rigidbody>();
        rb->isKinematic = true;
        engine.frames(25);  // the car settles
        // Taken after settling, because the drop of the car onto the ground is not part of the
        // push that is measured.
        const Vector3 parked = car.transform().position();
        if (c.step_moves) {
            // Put down first in the clear, 2 units from the car's side at x = -1. From there
            // MovePosition advances 0.04 per step, which is 2 units a second and carries over to
            // the car.
            walker.transform().set_position({-3, 1, 0});
            for (int i = 0; i < 100; ++i) {
                rb->MovePosition(walker.transform().position() + Vector3{0.04f, 0, 0});
                engine.frame(0.02);
            }
        } else {
            walker.transform().set_position({-1.45f, 1, 0});  // touching the car's side
            engine.frames(25);
        }
        const float moved = (car.transform().position() - parked).magnitude();
        EXPECT_GE(moved, c.min_push);
        EXPECT_LE(moved, c.max_push);
    }
}

// The number of steps is the frame time divided by 0.02 s, up to the cap: 0.1 s gives 5, while 1 s
// would need 50 and is cut to 3 by a cap of 3.
TEST_F(PhysicsTest, AHugeFrameRunsAtMostTheSetNumberOfSteps) {
    struct Counter : Component {
        int steps = 0;
        void FixedUpdate() override { ++steps; }
    };
    auto* counter = engine.CreateObject("Counter").AddComponent<Counter>();
    const struct {
        const char* cap;
        double dt;
        int steps;
    } cases[] = {
        {"10", 0.1, 5},   // under the cap: every step runs
        {"10", 1e6, 10},  // a stall: the rest is dropped
        {"3", 1.0, 3},
        {"0", 1.0, 1},  // below 1 counts as 1
        {"10", std::numeric_limits<double>::infinity(), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cap) + " steps, dt " + std::to_string(c.dt));
        engine.settings().Set("physics.max_steps_per_frame", c.cap);
        engine.frame(0.02);
        // Reset after an ordinary frame under the new cap, so only the steps of the frame under
        // test are counted.
        counter->steps = 0;
        engine.frame(c.dt);
        EXPECT_EQ(counter->steps, c.steps);
        counter->steps = 0;
        // If the time above the cap were kept, this frame would run up to the cap again instead of
        // a single step.
        engine.frame(0.02);
        EXPECT_EQ(counter->steps, 1) << "nothing of the dropped time is left over";
    }
}

// The colliders stand along the z axis: Behind at -5, the trigger at 2, Near at 5 and Far at 10,
// each one unit deep, so every hit is half a unit before the centre. The car is 20 up, out of the
// way of these rays.
TEST_F(PhysicsTest, RaycastStrikesTheNearestColliderAndSkipsTriggers) {
    GameObject& near = engine.CreateObject("Near");
    near.transform().set_position({0, 0, 5});
    auto* near_box = near.AddComponent<BoxCollider>();
    GameObject& far = engine.CreateObject("Far");
    far.transform().set_position({0, 0, 10});
    auto* far_box = far.AddComponent<BoxCollider>();
    trigger_box("Volume", {0, 0, 2});
    GameObject& behind = engine.CreateObject("Behind");
    behind.transform().set_position({0, 0, -5});
    behind.AddComponent<BoxCollider>();
    // A body whose collider sits on a child.
    GameObject& car = engine.CreateObject("Car");
    car.transform().set_position({0, 20, 0});
    auto* car_rb = car.AddComponent<Rigidbody>();
    car_rb->isKinematic = true;
    GameObject& shell = engine.CreateObject("Shell", &car);
    auto* shell_box = shell.AddComponent<BoxCollider>();
    shell_box->size = {2, 1, 4};

    Physics& ph = physics(engine);
    RaycastHit hit;
    ASSERT_TRUE(ph.Raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
    // The trigger at z = 2 is nearer but is passed over, and the ray stops at the face at 5 - 0.5
    // = 4.5.
    EXPECT_EQ(hit.collider, near_box);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.point.x, 0, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    EXPECT_EQ(hit.gameObject, &near);
    // A collider with no body above it gives a null rigidbody, and the object named is the
    // collider's own.
    EXPECT_EQ(hit.rigidbody, nullptr);

    EXPECT_FALSE(ph.Raycast({0, 0, 0}, {0, 0, 1}, 4.4f, hit)) << "beyond its length";
    // Starts in the gap between Near, which ends at 5.5, and Far, which begins at 9.5.
    ASSERT_TRUE(ph.Raycast({0, 0, 7}, {0, 0, 1}, 100, hit));
    EXPECT_EQ(hit.collider, far_box);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-3f);
    EXPECT_FALSE(ph.Raycast({0, 0, 11}, {0, 0, 1}, 100, hit)) << "nothing ahead";
    ASSERT_TRUE(ph.Raycast({0, 0, 0}, {0, 0, -2}, 100, hit)) << "direction need not be unit";
    // The distance is in world units and not in multiples of the direction: Behind's face at -4.5
    // is 4.5 away although the vector is 2 long.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    // A zero direction points nowhere and gives no hit.
    EXPECT_FALSE(ph.Raycast({0, 0, 0}, {0, 0, 0}, 100, hit));

    // For a collider on a child, the hit names the child's collider but the object that carries
    // the body. Code that looks for components on the hit object therefore starts at the car, not
    // at its shell.
    ASSERT_TRUE(ph.Raycast({0, 30, 0}, {0, -1, 0}, 100, hit));
    EXPECT_EQ(hit.collider, shell_box);
    EXPECT_EQ(hit.rigidbody, car_rb);
    EXPECT_EQ(hit.gameObject, &car);
    EXPECT_NEAR(hit.point.y, 20.5f, 1e-3f);

    // The hits come sorted by distance and not by creation: Behind was made after the other two
    // and is listed first. The trigger is left out here as well.
    auto all = ph.RaycastAll({0, 0, -20}, {0, 0, 1}, 100);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].gameObject, &behind);
    EXPECT_EQ(all[1].gameObject, &near);
    EXPECT_EQ(all[2].gameObject, &far);

    // Moved by code: the ray sees the new place after a sync (or on the next frame).
    near.transform().set_position({0, 0, 3});
    ph.SyncTransforms();
    // The static form takes neither a length nor a Physics object. The face of the moved box is
    // now at 3 - 0.5 = 2.5.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
}

TEST_F(PhysicsTest, DynamicBodyFallsAndRestsOnTheGround) {
    GameObject& ground = engine.CreateObject("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>()->size = {20, 1, 20};
    GameObject& crate = engine.CreateObject("Crate");
    crate.transform().set_position({0, 5, 0});
    crate.AddComponent<BoxCollider>();
    auto* rb = crate.AddComponent<Rigidbody>();
    engine.frames(10);
    // Ten steps are enough to see it falling but too few to land, so this checks the motion and
    // the later lines check the rest position.
    EXPECT_LT(crate.transform().position().y, 5.0f);
    EXPECT_LT(rb->velocity().y, 0.0f);
    engine.frames(200);
    // The ground's top is at y = 0, so a unit box at rest has its centre at 0.5.
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(rb->velocity().magnitude(), 0, 0.05f);
}

TEST_F(PhysicsTest, AStaticColliderMovedByCodeStopsBodiesAtItsNewPlace) {
    // A floor that has sat still for a while, then is moved (a town part placed again): bodies
    // meet it where it is now, not where the world last saw it.
    GameObject& floor = engine.CreateObject("Floor");
    floor.transform().set_position({100, -0.5f, 0});
    floor.AddComponent<BoxCollider>()->size = {10, 1, 10};
    engine.frames(20);
    floor.transform().set_position({0, -0.5f, 0});
    GameObject& crate = engine.CreateObject("Crate");
    crate.transform().set_position({0, 3, 0});
    crate.AddComponent<BoxCollider>();
    crate.AddComponent<Rigidbody>();
    // The crate meets the floor at its new place, with the top at y = 0. If the world still had
    // the floor at x = 100, the crate would go on falling.
    engine.frames(200);
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.05f);
    // Moved again under a body at rest: the body falls to the ground below.
    GameObject& ground = engine.CreateObject("Ground");
    ground.transform().set_position({0, -10.5f, 0});
    ground.AddComponent<BoxCollider>()->size = {50, 1, 50};
    engine.frames(5);
    floor.transform().set_position({100, -0.5f, 0});
    // The crate has been lying still, and taking its support away must set it moving again. It
    // lands on the lower ground, whose top is at -10, with its centre at -9.5.
    engine.frames(300);
    EXPECT_NEAR(crate.transform().position().y, -9.5f, 0.05f);
}

TEST_F(PhysicsTest, ChangesByCodeToAStillColliderAreSeenByTheNextStep) {
    // A wall two levels down a hierarchy, left still long enough for the world to know it, then
    // changed in one way: a ray along +z from the origin sees the change one frame later.
    struct Wall {
        // Town is the root, block its child at local z = 4 and wall the child of block at local z
        // = 6. The wall's centre is therefore at 10 and the ray meets it at 9.5 before any change.
        Transform* town;
        Transform* block;
        Transform* wall;
        BoxCollider* box;
    };
    struct Case {
        const char* what;
        bool trigger_at_start;
        std::function<void(Wall&)> change;
        float distance;  // < 0: the ray hits nothing
    };
    const Case cases[] = {
        {"the wall moved", false,
         [](Wall& w) {
             // Block still adds its 4, so the wall's centre is at 6 and its face at 5.5.
             w.wall->set_localPosition({0, 0, 2});
         },
         5.5f},
        {"its parent moved", false,
         [](Wall& w) {
             // Only the block's offset goes; the wall's own 6 remains, which again gives 5.5.
             w.block->set_position({0, 0, 0});
         },
         5.5f},
        {"the root turned away", false,
         [](Wall& w) {
             // A half turn about y puts the wall at z = -10, behind the start of the ray.
             w.town->set_rotation(Quaternion::Euler({0, 180, 0}));
         },
         -1},
        {"the root stretched", false,
         [](Wall& w) {
             // Doubling z at the root moves the centre to 20 and makes the wall 2 deep, so its
             // face is at 19.
             w.town->set_localScale({1, 1, 2});
         },
         19.0f},
        {"taken out of the hierarchy", false, [](Wall& w) { w.wall->SetParent(nullptr, false); },
         5.5f},
        {"its size", false,
         [](Wall& w) {
             // Grows about the centre at 10, half of it towards the ray: 10 - 2.5 = 7.5.
             w.box->size = {1, 1, 5};
         },
         7.5f},
        {"its center", false,
         [](Wall& w) {
             w.box->center = {0, 0, -2};
         },
         7.5f},
        {"made a trigger", false, [](Wall& w) { w.box->isTrigger = true; }, -1},
        {"made solid", true, [](Wall& w) { w.box->isTrigger = false; }, 9.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine for each case, so that one change cannot hide or help another. Queries go
        // through physics(e), since the fixture has an engine of its own.
        Engine e;
        GameObject& town = e.CreateObject("Town");
        GameObject& block = e.CreateObject("Block", &town);
        block.transform().set_localPosition({0, 0, 4});
        GameObject& wall = e.CreateObject("Wall", &block);
        wall.transform().set_localPosition({0, 0, 6});
        auto* box = wall.AddComponent<BoxCollider>();
        box->isTrigger = c.trigger_at_start;
        Wall w{&town.transform(), &block.transform(), &wall.transform(), box};
        // Gives the world time to take in the wall as something that does not move; the change
        // afterwards must still be noticed.
        e.frames(20);
        RaycastHit hit;
        // A solid wall is hit from the start and a trigger is not, which proves that the result
        // after the change is new.
        EXPECT_EQ(physics(e).Raycast({0, 0, 0}, {0, 0, 1}, 100, hit), !c.trigger_at_start);
        c.change(w);
        e.frames(1);
        const bool seen = physics(e).Raycast({0, 0, 0}, {0, 0, 1}, 100, hit);
        EXPECT_EQ(seen, c.distance >= 0);
        if (seen) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        }
    }
}

// The body reaches z = 0.25 and the volume, centred at 3, begins at 2.5. Each change closes that
// gap or makes an existing overlap count, and no ray or overlap query is made that could refresh
// the world first.
TEST_F(PhysicsTest, ChangesByCodeToAStillVolumeAreSeenByTheNextPhysicsStep) {
    // A still kinematic body at the origin and a still trigger volume beside it, under a parent,
    // left alone long enough for the world to know them. One change by code brings the two
    // together: the next physics step (no query in between) sends Enter.
    struct Volume {
        Transform* block;
        Transform* volume;
        Collider* collider;
    };
    struct Case {
        const char* what;
        bool sphere;  // a sphere volume of radius 0.5, else a unit box
        // Optional set-up for cases in which the shapes overlap from the beginning but must not
        // pair yet, because the collider is solid or disabled.
        std::function<void(Volume&)> before;
        std::function<void(Volume&)> change;
    };
    // Valid only in cases with the sphere flag off, since the cast does not check what the
    // collider really is.
    auto box = [](Volume& v) { return static_cast<BoxCollider*>(v.collider); };
    const Case cases[] = {
        {"the volume moved", false, nullptr,
         [](Volume& v) {
             v.volume->set_localPosition({0, 0, 0});
         }},
        {"its parent moved", false, nullptr,
         [](Volume& v) {
             // The block moves to -3 and the volume keeps its local 3, so it ends up on the body
             // at the origin.
             v.block->set_position({0, 0, -3});
         }},
        {"its center", false, nullptr,
         [&](Volume& v) {
             box(v)->center = {0, 0, -3};
         }},
        {"its size", false, nullptr,
         [&](Volume& v) {
             // A depth of 6 reaches 3 to each side of z = 3, so the near face arrives at the
             // origin, inside the body's box.
             box(v)->size = {1, 1, 6};
         }},
        {"its radius", true, nullptr,
         [](Volume& v) { static_cast<SphereCollider*>(v.collider)->radius = 3; }},
        {"made a trigger", false,
         [](Volume& v) {
             v.volume->set_localPosition({0, 0, 0});
             v.collider->isTrigger = false;
         },
         [](Volume& v) { v.collider->isTrigger = true; }},
        {"enabled", false,
         [](Volume& v) {
             v.volume->set_localPosition({0, 0, 0});
             v.collider->set_enabled(false);
         },
         [](Volume& v) { v.collider->set_enabled(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        trace().clear();
        Engine e;
        GameObject& body = e.CreateObject("Body");
        body.AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        body.AddComponent<Rigidbody>()->isKinematic = true;
        body.AddComponent<Recorder>();
        GameObject& block = e.CreateObject("Block");
        block.transform().set_position({0, 0, 0});
        GameObject& volume = e.CreateObject("Volume", &block);
        volume.transform().set_localPosition({0, 0, 3});
        Collider* col = nullptr;
        if (c.sphere) {
            col = volume.AddComponent<SphereCollider>();
        } else {
            col = volume.AddComponent<BoxCollider>();
        }
        col->isTrigger = true;
        Volume v{&block.transform(), &volume.transform(), col};
        if (c.before) c.before(v);
        e.frames(20);
        // Nothing may have paired before the change, or the enter checked below could be an old
        // one.
        ASSERT_TRUE(trace().empty()) << trace().front();
        c.change(v);
        e.frames(1);
        // The volume has no Recorder here, so one enter leaves one line, the body's.
        ASSERT_EQ(trace().size(), 1u);
        EXPECT_EQ(trace()[0].substr(trace()[0].find(' ') + 1), "Body Enter Volume");
    }
}

// The two bodies run 10 apart and never touch. Each step divides B's speed by 1 + 2 * 0.02 = 1.04,
// which after 50 steps leaves about 1.41 of the original 10, while A keeps all of it.
TEST_F(PhysicsTest, DragSlowsABody) {
    GameObject& a = mover("A", {0, 0, 0}, {10, 0, 0});
    GameObject& b = mover("B", {0, 10, 0}, {10, 0, 0});
    b.GetComponent<Rigidbody>()->drag = 2;
    engine.frames(50);
    EXPECT_NEAR(a.GetComponent<Rigidbody>()->velocity().x, 10, 1e-3f);
    // Linear drag: v *= 1 / (1 + drag dt) each step.
    EXPECT_NEAR(b.GetComponent<Rigidbody>()->velocity().x, 10 * std::pow(1 / 1.04f, 50), 0.05f);
}

TEST_F(PhysicsTest, CollidersAndBodiesAddedAtRunTime) {
    GameObject& zone = engine.CreateObject("Zone");
    zone.AddComponent<Recorder>();
    GameObject& box = mover("Box", {-3, 0, 0}, {5, 0, 0});
    engine.frames(5);
    EXPECT_TRUE(trace().empty());
    auto* t = zone.AddComponent<BoxCollider>();  // at run time, made a trigger afterwards
    // The collider is still solid with its default size when it is added. Both changes come before
    // the next frame, so the world first steps with the finished trigger.
    t->isTrigger = true;
    t->size = {2, 2, 2};
    // The box is at x = -2.5 by now and overlaps the zone while |x| < 1.25. Forty more steps take
    // it to 1.5, so enter, stays and exit all fall within this run.
    engine.frames(40);
    auto ev = events_of("Zone");
    ASSERT_GE(ev.size(), 3u);
    EXPECT_EQ(what_of(ev.front()), "Enter");
    EXPECT_EQ(what_of(ev.back()), "Exit");
    (void)box;

    // A body added to an object that has a collider: it starts falling.
    GameObject& rock = engine.CreateObject("Rock");
    rock.transform().set_position({0, 10, 50});
    rock.AddComponent<SphereCollider>();
    engine.frames(5);
    // Compared exactly, because a collider without a body must not move at all.
    EXPECT_EQ(rock.transform().position().y, 10.0f);
    rock.AddComponent<Rigidbody>();
    engine.frames(10);
    EXPECT_LT(rock.transform().position().y, 9.9f);
    // The bodies are Box and Rock; the zone has a collider but no Rigidbody and is not counted.
    EXPECT_EQ(physics(engine).body_count(), 2u);
}

TEST_F(PhysicsTest, CharacterMoverCollidesAndStandsOnGround) {
    GameObject& ground = engine.CreateObject("Ground");
    ground.transform().set_position({0, -0.5f, 0});
    ground.AddComponent<BoxCollider>()->size = {50, 1, 50};
    GameObject& wall = engine.CreateObject("Wall");
    wall.transform().set_position({5, 1, 0});
    wall.AddComponent<BoxCollider>()->size = {1, 4, 10};
    trigger_box("Door", {2, 1, 0}, {1, 2, 1});

    GameObject& guy = engine.CreateObject("Guy");
    guy.transform().set_position({0, 3, 0});
    auto* cc = guy.AddComponent<CharacterController>();
    // Half the height above the object's origin, so the feet are at the origin and the object's y
    // reads 0 when it stands on the ground.
    cc->center = {0, 1, 0};
    cc->radius = 0.4f;
    cc->height = 2;
    guy.AddComponent<Recorder>();
    engine.frames(1);
    EXPECT_FALSE(cc->isGrounded());
    // Asks for 10 units of descent in total from a height of 3, so the ground has to stop it.
    for (int i = 0; i < 100; ++i) {
        cc->Move({0, -0.1f, 0});
        engine.frame(0.02);
    }
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(guy.transform().position().y, 0, 0.1f) << "stands on the ground, not in it";
    for (int i = 0; i < 100; ++i) {
        // The slight downward part keeps the character pressed to the ground while it walks;
        // without the wall, 100 moves of 0.1 would take it to x = 10.
        cc->Move({0.1f, -0.05f, 0});
        engine.frame(0.02);
    }
    EXPECT_NEAR(guy.transform().position().x, 4.5f - 0.4f, 0.1f) << "stopped by the wall";
    EXPECT_TRUE(cc->isGrounded());
    // The flags are a set of bits, so the side contact is tested on its own and the ground contact
    // may be set as well.
    EXPECT_TRUE(cc->collisionFlags() & CharacterController::Sides);
    // It walked through the door volume: enter, stays, exit, to both sides.
    auto ev = events_of("Door");
    // The character has no Rigidbody and still pairs with the volume, since its controller counts
    // as a moving collider.
    ASSERT_GE(ev.size(), 2u);
    EXPECT_EQ(what_of(ev.front()), "Enter");
    EXPECT_EQ(what_of(ev.back()), "Exit");
    EXPECT_EQ(what_of(events_of("Guy").front()), "Enter");
    // Rays see the character, not through it.
    RaycastHit hit;
    // The ray passes the door volume at x = 2, which is a trigger and so is skipped, before it
    // reaches the character near 4.1.
    ASSERT_TRUE(physics(engine).Raycast({0, 1, 0}, {1, 0, 0}, 10, hit));
    EXPECT_EQ(hit.collider, cc);
}

TEST_F(PhysicsTest, IsInsideAndOverlapQueries) {
    GameObject& volume = trigger_box("Volume", {0, 0, 0}, {2, 2, 2});
    GameObject& box = engine.CreateObject("Box");
    box.AddComponent<BoxCollider>();
    box.transform().set_position({5, 0, 0});
    Physics& ph = physics(engine);
    // No frame runs in this test, and IsInside still follows the box when it is moved by code. The
    // overlap queries below are made after an explicit SyncTransforms.
    EXPECT_FALSE(ph.IsInside(box, volume));
    box.transform().set_position({0.5f, 0, 0});
    EXPECT_TRUE(ph.IsInside(box, volume));
    // The order of the arguments matters: the second object has to own the trigger.
    EXPECT_FALSE(ph.IsInside(volume, box)) << "the box is no trigger volume";
    ph.SyncTransforms();
    auto near = ph.OverlapSphere({0, 0, 0}, 3);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(&near[0]->gameObject(), &box);
    // Triggers are left out unless the last argument asks for them, which adds the volume to the
    // box found above.
    EXPECT_EQ(ph.OverlapSphere({0, 0, 0}, 3, true).size(), 2u);
    EXPECT_TRUE(ph.OverlapBox({10, 0, 0}, {1, 1, 1}).empty());
    Bounds bb = box.GetComponent<Collider>()->bounds();
    EXPECT_NEAR(bb.center.x, 0.5f, 1e-4f);
    EXPECT_NEAR(bb.extents.y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, OverlapsTellsBoxesApartByTheirShapesNotTheirBounds) {
    // A unit box at the origin and a unit box turned 45 degrees about y: along a diagonal their
    // bounding boxes overlap long before the shapes do.
    GameObject& a = engine.CreateObject("A");
    auto* ca = a.AddComponent<BoxCollider>();
    GameObject& b = engine.CreateObject("B");
    auto* cb = b.AddComponent<BoxCollider>();
    b.transform().set_rotation(Quaternion::Euler({0, 45, 0}));
    // Along the diagonal the fixed box reaches 0.71 and the turned one 0.5, together 1.21. At
    // (1.1, 1.1) the centres are 1.56 apart and clear of each other; at (0.8, 0.8) they are 1.13
    // apart and overlap. The bounds meet in both, as 0.5 + 0.71 per axis exceeds 1.1.
    const struct {
        Vector3 at;
        bool overlap;
    } cases[] = {
        {{1.1f, 0, 1.1f}, false},  // bounds overlap, a corner short of the turned box's edge
        {{0.8f, 0, 0.8f}, true},   // the corner inside
        {{1.15f, 0, 0}, true},     // the turned box's corner 0.06 into the face
        {{1.25f, 0, 0}, false},    // 0.04 short of it
        {{0, 0.95f, 0}, true},     // stacked, overlapping by 0.05
        {{0, 1.05f, 0}, false},    // stacked, 0.05 apart
    };
    Physics& ph = physics(engine);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << " " << c.at.y << " " << c.at.z);
        b.transform().set_position(c.at);
        // Asked both ways round, since the answer must not depend on which collider comes first.
        // No frame or sync runs between the move and the question.
        EXPECT_EQ(ph.Overlaps(*ca, *cb), c.overlap);
        EXPECT_EQ(ph.Overlaps(*cb, *ca), c.overlap);
    }
}

// The same inputs give the same events in the same order.
std::vector<std::string> run_crowd() {
    // The tests that call this have no fixture to empty the shared trace.
    trace().clear();
    Engine e;
    for (int i = 0; i < 12; ++i) {
        GameObject& v = e.CreateObject(test_support::Numbered("V", i));
        // A grid of 4 columns and 3 rows, 3 apart: index 5 has column 1 and row 1 and stands at x
        // = 3, z = 3.
        v.transform().set_position({float(i % 4) * 3, 0, float(i / 4) * 3});
        auto* b = v.AddComponent<BoxCollider>();
        b->isTrigger = true;
        b->size = {2, 2, 2};
        v.AddComponent<Recorder>();
    }
    for (int i = 0; i < 8; ++i) {
        GameObject& m = e.CreateObject(test_support::Numbered("M", i));
        m.transform().set_position({-3.0f - i, 0, float(i % 3) * 3});
        m.AddComponent<SphereCollider>()->radius = 0.4f;
        auto* rb = m.AddComponent<Rigidbody>();
        rb->useGravity = false;
        // Later spheres start further back but are faster, so those in a row catch up: sphere 3
        // starts at -6 with speed 5.5 and gains on sphere 0, which starts at -3 with speed 4. Odd
        // ones also drift sideways, which mixes the order of events further.
        rb->set_velocity({4.0f + float(i) * 0.5f, 0, 0.3f * float(i % 2)});
        m.AddComponent<Recorder>();
    }
    e.frames(200);
    // Returned as a copy, so the first log survives when the second run clears the trace.
    return trace();
}

TEST(PhysicsDeterminism, SameRunTwiceGivesIdenticalEventLogs) {
    auto a = run_crowd();
    auto b = run_crowd();
    // Two empty logs would be equal too, so the run has to produce a fair number of events for the
    // comparison to mean something.
    EXPECT_GT(a.size(), 50u);
    EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------------------------
// Scene data
// ---------------------------------------------------------------------------------------------

std::string load_scene(Engine& e, const std::string& components, const std::string& children = "") {
    // The arguments are pasted in as raw JSON, the components into Car and the children below it.
    // That gives the path Root/Car seen in the error texts.
    std::string text =
        R"({"objects": [{"name": "Root", "children": [{"name": "Car", "components": [)" +
        components + "], \"children\": [" + children + "]}]}]}";
    Json data = Json::parse(text);
    // The loader keeps its own copy of the parsed data and can run after this function's locals
    // are gone. It joins the errors one per line, so an empty string means success.
    e.register_scene("T", [data](Engine& en) {
        std::string s;
        for (auto& x : build_scene(en, data, "scenes/T.json"))
            s += x + "\n";
        return s;
    });
    return e.load_scene_now("T");
}

TEST(PhysicsScene, BadPhysicsDataFailsTheLoadNamingFileObjectAndComponent) {
    struct Case {
        const char* what;
        const char* components;
        const char* expected;
    };
    const Case cases[] = {
        {"rigid body without a collider", R"({"type": "Rigidbody", "mass": 2})",
         "scenes/T.json: object Root/Car: component Rigidbody: a Rigidbody needs a collider"},
        {"unknown mesh shape", R"({"type": "MeshCollider", "mesh": "Teapot"})",
         "scenes/T.json: object Root/Car: component MeshCollider: unknown shape: mesh 'Teapot'"},
        {"unknown capsule axis", R"({"type": "CapsuleCollider", "direction": 4})",
         "scenes/T.json: object Root/Car: component CapsuleCollider: unknown shape: capsule "
         "direction 4"},
        {"negative size", R"({"type": "BoxCollider", "size": [1, -2, 1]})",
         "scenes/T.json: object Root/Car: component BoxCollider: field size"},
        {"unknown collider type", R"({"type": "TerrainCollider"})", "TerrainCollider"},
    };
    for (const Case& c : cases) {
        Engine e;
        std::string err = load_scene(e, c.components);
        // Searched for as part of the result, since the loader ends each error with a line break
        // and may report more than one.
        EXPECT_NE(err.find(c.expected), std::string::npos) << c.what << "\n  got: " << err;
        // A failed load must leave nothing behind: no half-built object may stay in the scene.
        EXPECT_TRUE(e.roots().empty()) << c.what;
    }
}

TEST(PhysicsScene, ScenePhysicsLoadsAndRuns) {
    Engine e;
    std::string err = load_scene(
        e,
        R"({"type": "Rigidbody", "mass": 1200, "isKinematic": true}, {"type": "BoxCollider", "size": [2, 1, 4]})",
        R"({"name": "WheelFL", "position": [-1, -0.3, 1.5],
            "components": [{"type": "WheelCollider", "radius": 0.35}]},
           {"name": "Cab", "components": [{"type": "MeshCollider", "mesh": "Cube"},
                                          {"type": "SphereCollider", "isTrigger": true, "radius": 3}]})");
    ASSERT_EQ(err, "");
    GameObject* car = e.Find("Root/Car");
    ASSERT_NE(car, nullptr);
    auto* rb = car->GetComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(rb->isKinematic);
    EXPECT_EQ(rb->mass, 1200);
    auto* wheel = e.Find("Root/Car/WheelFL")->GetComponent<WheelCollider>();
    // The wheel has no body of its own and takes the one of its parent, the car.
    EXPECT_EQ(wheel->attachedRigidbody(), rb);
    e.frames(5);
    EXPECT_EQ(physics(e).body_count(), 1u);
    // The box on the car, the wheel, the mesh and the sphere on the cab; triggers and colliders on
    // children count like the others, and all share the car's single body.
    EXPECT_EQ(physics(e).collider_count(), 4u);
    // A rigid body whose only collider is on a child loads.
    Engine e2;
    // A Rigidbody alone is refused, as the first error case shows, but a collider anywhere below
    // it meets the rule, and this one is on a child.
    EXPECT_EQ(load_scene(e2, R"({"type": "Rigidbody"})",
                         R"({"name": "Body", "components": [{"type": "CapsuleCollider"}]})"),
              "");
}

}  // namespace
}  // namespace physicstest
