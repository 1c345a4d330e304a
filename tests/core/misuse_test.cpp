// A programmer's misuse of the engine stops a debug build at once, naming the mistake: a frame
// started from inside a frame, a handle resolved by an engine that did not make it, an object
// handed to another engine, and the engine used from a thread not its own. Release builds leave
// these checks out, so the cases run only where assertions do.

#include <gtest/gtest.h>

#include <thread>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace coretest {
namespace {

#ifndef NDEBUG

// Runs a frame of its own engine from its Update.
struct Reenters : platform::Component {
    void Update() override { engine().frame(); }
};
PATROL_COMPONENT(Reenters, t) {}

TEST(MisuseDeathTest, EachMistakeStopsADebugBuildWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            platform::Engine e;
            e.CreateObject("Loop").AddComponent<Reenters>();
            e.frame();
        },
        "inside a frame");
    EXPECT_DEATH(
        {
            platform::Engine first;
            platform::Ref<platform::GameObject> kept(&first.CreateObject("Kept"));
            platform::Engine second;  // current from here on
            second.CreateObject("Other");
            (void)kept.get();
        },
        "a handle of another engine");
    EXPECT_DEATH(
        {
            platform::Engine first;
            platform::GameObject& mine = first.CreateObject("Mine");
            platform::Engine second;
            second.Destroy(&mine);
        },
        "an object of another engine");
    EXPECT_DEATH(
        {
            platform::Engine e;
            std::thread([&] { e.frame(); }).join();
        },
        "a thread not its own");
}

#endif

}  // namespace
}  // namespace coretest
