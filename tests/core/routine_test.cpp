// Timed routines and repeating calls: when they run, when they stand still, and when they end.

#include <string>

#include "platform/scene_io/register.h"
#include "tests/core/engine_fixture.h"

namespace coretest {
namespace {

using platform::Routine;

// Its routines write to the trace around each wait, so a test can tell the steps run by the
// starting call from those run after a resume.
struct Waiter : platform::Component {
    // Read when the routine reaches its wait, so it must be set before the routine is started.
    double seconds = 0.1;
    // Frame of the resume. It stays -1 if the wait never ends, which no expected frame number can
    // match.
    int resumed_at = -1;
    bool finished = false;

    Routine wait_then_mark() {
        trace().push_back("before wait");
        co_await platform::wait_seconds(seconds);
        resumed_at = static_cast<int>(engine().frame_count());
        trace().push_back("after wait");
        finished = true;
    }
    Routine two_frames() {
        co_await platform::next_frame();
        trace().push_back("frame 1");
        co_await platform::next_frame();
        trace().push_back("frame 2");
    }
    Routine named(int n) {
        trace().push_back("named " + std::to_string(n));
        co_await platform::wait_seconds(0.02);
        trace().push_back("named resumed");
    }
};

// Makes "named" startable by its string. The other routines are not registered and are started by
// calling the method and passing on the result.
PATROL_COMPONENT(Waiter, t) {
    t.routine("named", &Waiter::named);
}

class RoutineTest : public EngineTest {
  protected:
    Waiter& waiter(const std::string& name = "W") { return *make(name).AddComponent<Waiter>(); }
};

TEST_F(RoutineTest, StepsBeforeTheFirstWaitRunInsideTheStartingCall) {
    Waiter& w = waiter();
    w.StartCoroutine(w.wait_then_mark());
    // No frame has run yet, so the line can only come from StartCoroutine itself.
    ASSERT_EQ(trace(), std::vector<std::string>{"before wait"});
    EXPECT_FALSE(w.finished);
}

TEST_F(RoutineTest, WaitEndsOnTheFirstFrameThatReachesItsTime) {
    // 0.1 s at 0.02 s frames: the fifth frame, not the sixth (the wake test has a small slack).
    struct Case {
        double seconds;
        // Frames are counted from the start of the wait. A wait of 0.03 s needs two frames, as
        // 0.02 falls short and 0.04 passes it. A wait of zero still takes one frame.
        int frame;
    } cases[] = {{0.1, 5}, {0.02, 1}, {0.0, 1}, {1.0, 50}, {0.03, 2}};
    for (const Case& c : cases) {
        // A new engine for each case keeps time and frame count from carrying over.
        platform::Engine e;
        Waiter& w = *e.CreateObject("W").AddComponent<Waiter>();
        w.seconds = c.seconds;
        int64_t base = e.frame_count();
        w.StartCoroutine(w.wait_then_mark());
        // The longest wait takes 50 frames, so a limit of 60 ends the loop even if a routine never
        // resumes.
        for (int i = 0; i < 60 && !w.finished; ++i)
            e.frame(0.02);
        EXPECT_EQ(w.resumed_at - base, c.frame) << "wait of " << c.seconds << " s";
    }
}

// A wait counts from the clock of the engine that runs it, also when another engine is made and
// ended meanwhile (a nested one, as a tool or a test makes): each reads its own time, and the
// outer one's clock is back once the inner one is gone.
TEST_F(RoutineTest, AWaitCountsFromTheClockOfTheEngineRunningIt) {
    frames(100);  // the fixture's engine at 2 s
    {
        platform::Engine inner;  // at 0 s
        Waiter& w = *inner.CreateObject("W").AddComponent<Waiter>();
        w.StartCoroutine(w.wait_then_mark());
        inner.frames(4, 0.02);
        EXPECT_FALSE(w.finished);
        inner.frames(1, 0.02);
        EXPECT_TRUE(w.finished) << "a 0.1 s wait counted from the inner engine's 0 s";
    }
    Waiter& w = waiter();
    const int64_t base = engine.frame_count();
    w.StartCoroutine(w.wait_then_mark());
    frames(5);
    EXPECT_EQ(w.resumed_at - base, 5) << "a 0.1 s wait counted from the outer engine's 2 s";
}

TEST_F(RoutineTest, WaitsStandStillAtScaleZero) {
    Waiter& w = waiter();
    w.StartCoroutine(w.wait_then_mark());
    engine.set_timeScale(0);
    frames(200);
    EXPECT_FALSE(w.finished);
    engine.set_timeScale(1);
    // The paused frames add nothing to the wait: four frames reach 0.08 s, and the fifth reaches
    // 0.1 s.
    frames(4);
    EXPECT_FALSE(w.finished);
    frames(1);
    EXPECT_TRUE(w.finished);
}

TEST_F(RoutineTest, NextFrameResumesOncePerFrame) {
    Waiter& w = waiter();
    w.StartCoroutine(w.two_frames());
    // The routine suspends in its first statement, so starting it writes nothing.
    EXPECT_TRUE(trace().empty());
    frames(1);
    EXPECT_EQ(trace(), std::vector<std::string>{"frame 1"});
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"frame 1", "frame 2"}));
}

// Each way a routine's owner can end: the routine never resumes, even if the owner comes back.
TEST_F(RoutineTest, DeactivationDestructionAndUnloadEndARoutine) {
    enum class End { DeactivateSelf, DeactivateParent, Destroy, Unload };
    for (End end : {End::DeactivateSelf, End::DeactivateParent, End::Destroy, End::Unload}) {
        platform::Engine e;
        e.register_scene("Other", [](platform::Engine&) { return std::string(); });
        platform::GameObject& parent = e.CreateObject("Parent");
        platform::GameObject& child = e.CreateObject("Child", &parent);
        Waiter& w = *child.AddComponent<Waiter>();
        w.StartCoroutine(w.wait_then_mark());
        ASSERT_EQ(e.scheduler().waiting_routines(), 1u);
        switch (end) {
            case End::DeactivateSelf:
                child.SetActive(false);
                child.SetActive(true);
                break;
            case End::DeactivateParent:
                parent.SetActive(false);
                parent.SetActive(true);
                break;
            case End::Destroy:
                e.Destroy(&child);
                break;
            case End::Unload:
                e.LoadScene("Other");
                break;
        }
        e.frames(20, 0.02);
        EXPECT_EQ(e.scheduler().waiting_routines(), 0u) << static_cast<int>(end);
        if (end != End::Destroy && end != End::Unload) {
            EXPECT_FALSE(w.finished) << static_cast<int>(end);
        }
    }
    // Nothing of the ended routines ran after their owner went.
    for (const std::string& line : trace())
        EXPECT_NE(line, "after wait");
}

// As on the engines the game was written for: switching a component off leaves its routines
// running; only its object's deactivation ends them.
TEST_F(RoutineTest, DisablingTheComponentAloneKeepsItsRoutines) {
    Waiter& w = waiter();
    w.StartCoroutine(w.wait_then_mark());
    w.set_enabled(false);
    frames(5);
    EXPECT_TRUE(w.finished);
}

TEST_F(RoutineTest, StartedByNameThroughTheRegistry) {
    Waiter& w = waiter();
    // The value is handed to the routine as its int argument.
    EXPECT_TRUE(w.StartCoroutine("named", platform::Value(7)));
    EXPECT_EQ(trace(), std::vector<std::string>{"named 7"});
    frames(1);
    EXPECT_EQ(trace().back(), "named resumed");

    // An unknown name gives a false result and a log line holding that name.
    EXPECT_FALSE(w.StartCoroutine("missing"));
    ASSERT_FALSE(log().empty());
    EXPECT_NE(log().back().text.find("missing"), std::string::npos);
}

TEST_F(RoutineTest, StopCoroutineEndsOnlyThatRoutine) {
    Waiter& w = waiter();
    auto first = w.StartCoroutine(w.two_frames());
    w.StartCoroutine(w.wait_then_mark());
    // The stopped routine was still at its first wait, so neither of its lines appears, while the
    // other one of the same component runs on.
    w.StopCoroutine(first);
    frames(5);
    EXPECT_EQ(trace(), (std::vector<std::string>{"before wait", "after wait"}));
}

TEST_F(RoutineTest, ARoutineStartedByARoutineRunsItsFirstStepsAtOnce) {
    struct Chain : platform::Component {
        Routine inner() {
            trace().push_back("inner");
            co_await platform::next_frame();
            trace().push_back("inner resumed");
        }
        Routine outer() {
            co_await platform::next_frame();
            // Runs inner up to its wait before returning, hence "inner" comes ahead of the line
            // below. That wait is made while routines are being resumed, and still lasts until the
            // following frame.
            StartCoroutine(inner());
            trace().push_back("outer after start");
        }
    };
    Chain& c = *make("C").AddComponent<Chain>();
    c.StartCoroutine(c.outer());
    frames(1);
    EXPECT_EQ(trace(), (std::vector<std::string>{"inner", "outer after start"}));
    frames(1);
    EXPECT_EQ(trace().back(), "inner resumed");
}

TEST_F(RoutineTest, ManyWaitersWakeInTimeOrder) {
    Waiter& w = waiter();
    std::vector<int> order;
    struct Tagged : platform::Component {
        std::vector<int>* out = nullptr;
        Routine wait(double s, int tag) {
            co_await platform::wait_seconds(s);
            out->push_back(tag);
        }
    };
    Tagged& t = *w.gameObject().AddComponent<Tagged>();
    t.out = &order;
    // Tag 0 waits 0.2 s and tag 9 waits 0.02 s, so waking in order of time is the exact reverse of
    // the starting order.
    for (int i = 0; i < 10; ++i)
        t.StartCoroutine(t.wait(0.02 * (10 - i), i));
    frames(12);
    EXPECT_EQ(order, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

// --- Repeating calls -------------------------------------------------------------------------

TEST_F(RoutineTest, InvokeRepeatingFiresAfterItsDelayThenEveryInterval) {
    Waiter& w = waiter();
    std::vector<int64_t> fired;
    // The delay of 0.1 s is five frames and the interval of 0.2 s is ten, giving 5, 15 and 25.
    w.InvokeRepeating([&] { fired.push_back(engine.frame_count()); }, 0.1f, 0.2f);
    frames(25);
    EXPECT_EQ(fired, (std::vector<int64_t>{5, 15, 25}));
}

// Delays far beyond a second, long pauses and a large frame still bring each call on the first
// frame that reaches its time, earlier ones first.
TEST_F(RoutineTest, RepeatingCallsKeepTheirTimesAcrossLongDelays) {
    Waiter& w = waiter();
    std::vector<std::pair<int, int64_t>> fired;
    w.InvokeRepeating([&] { fired.push_back({1, engine.frame_count()}); }, 5.0f, 3.0f);
    w.InvokeRepeating([&] { fired.push_back({2, engine.frame_count()}); }, 0.5f, 7.5f);
    // Call 2 is due at 0.5 s, then 8 s; call 1 at 5 s, then 8 s. Call 2 got its 8 s time at frame
    // 25 and call 1 at frame 250, so call 2 wins the tie.
    frames(450);
    // At frame 400 both are due at 8 s: the one scheduled first goes first.
    EXPECT_EQ(fired, (std::vector<std::pair<int, int64_t>>{{2, 25}, {1, 250}, {2, 400}, {1, 400}}));
    fired.clear();
    engine.set_timeScale(0);
    frames(1000);
    EXPECT_TRUE(fired.empty());
    engine.set_timeScale(1);
    // Game time stands at 9 s and jumps to 39 s. Call 1 was due at 11 s and call 2 at 15.5 s,
    // which sets their order. Missed intervals are not made up: call 1 could have fired many times
    // in that span.
    engine.frame(30.0);  // one long frame: each due call fires once, in time order
    EXPECT_EQ(fired, (std::vector<std::pair<int, int64_t>>{{1, 1451}, {2, 1451}}));
}

TEST_F(RoutineTest, InvokeStandsStillAtScaleZeroAndEndsWithDeactivation) {
    Waiter& w = waiter();
    int fired = 0;
    w.InvokeRepeating([&] { ++fired; }, 0.02f, 0.02f);
    engine.set_timeScale(0);
    frames(10);
    EXPECT_EQ(fired, 0);
    engine.set_timeScale(1);
    frames(3);
    EXPECT_EQ(fired, 3);
    // Deactivation drops the repeating call for good, and activating the object again does not
    // bring it back.
    w.gameObject().SetActive(false);
    w.gameObject().SetActive(true);
    frames(10);
    EXPECT_EQ(fired, 3);
}

TEST_F(RoutineTest, CancelInvokeInsideItsOwnCallStopsIt) {
    Waiter& w = waiter();
    int fired = 0;
    w.InvokeRepeating(
        [&] {
            // The call cancels itself while it is running, so it must not be scheduled again once
            // it returns. The eight frames left would otherwise raise the count.
            if (++fired == 2) w.CancelInvoke();
        },
        0.02f, 0.02f);
    frames(10);
    EXPECT_EQ(fired, 2);
}

}  // namespace
}  // namespace coretest
