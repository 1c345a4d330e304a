// Taps and pointers reach the frame after they come, in order; a pointer that went up is seen
// for one frame, then gone.
#include <gtest/gtest.h>

#include "platform/services/input.h"

namespace {

using platform::Input;
using platform::Vector2;

// Taps wait in a queue until BeginFrame publishes them as this frame's list. The following
// BeginFrame replaces that list, so a tap is handled once.
TEST(InputTaps, QueuedTapsAreSeenByTheNextFrameOnly) {
    Input in;
    in.QueueTap({10, 20});
    in.QueueTap({30.5f, 40});
    // Still empty, because a tap that arrives in the middle of a frame must not change what that
    // frame sees.
    EXPECT_TRUE(in.taps().empty());
    in.BeginFrame();
    ASSERT_EQ(in.taps().size(), 2u);
    EXPECT_EQ(in.taps()[0].x, 10);
    EXPECT_EQ(in.taps()[1].x, 30.5f);
    in.BeginFrame();
    EXPECT_TRUE(in.taps().empty());
}

TEST(InputPointers, DownMoveUpAcrossFrames) {
    Input in;
    in.PointerDown(1, {100, 100});
    in.PointerDown(2, {500, 300});
    in.BeginFrame();
    ASSERT_EQ(in.pointers().size(), 2u);
    EXPECT_TRUE(in.pointers()[0].went_down);
    EXPECT_TRUE(in.pointers()[0].held);

    in.PointerMove(1, {120, 90});
    in.BeginFrame();
    ASSERT_EQ(in.pointers().size(), 2u);
    const Input::Pointer& p1 = in.pointers()[0];
    EXPECT_FALSE(p1.went_down);
    EXPECT_EQ(p1.position.x, 120);
    // The press position stays where the finger went down, so a drag can be measured: from x 100
    // to 120 here.
    EXPECT_EQ(p1.press_position.x, 100);

    in.PointerUp(1, {125, 90});
    in.BeginFrame();
    // A released pointer stays listed for this one frame, so that its went_up flag can be read.
    ASSERT_EQ(in.pointers().size(), 2u);
    EXPECT_FALSE(in.pointers()[0].held);
    EXPECT_TRUE(in.pointers()[0].went_up);
    EXPECT_TRUE(in.pointers()[1].held);

    in.BeginFrame();
    ASSERT_EQ(in.pointers().size(), 1u);
    // Removing pointer 1 leaves pointer 2 in the list, found by its id and not by its former
    // index.
    EXPECT_EQ(in.pointers()[0].id, 2);
}

TEST(InputPointers, MoveOrUpOfAnUnknownPointerIsIgnored) {
    Input in;
    in.PointerMove(7, {1, 1});
    in.PointerUp(7, {1, 1});
    in.BeginFrame();
    EXPECT_TRUE(in.pointers().empty());
}

// Both flags must survive together. If the release simply removed the pointer, a quick tap between
// two frames would be lost.
TEST(InputPointers, DownAndUpInOneFrameIsSeenAsAPress) {
    Input in;
    in.PointerDown(3, {5, 5});
    in.PointerUp(3, {6, 5});
    in.BeginFrame();
    ASSERT_EQ(in.pointers().size(), 1u);
    EXPECT_TRUE(in.pointers()[0].went_down);
    EXPECT_TRUE(in.pointers()[0].went_up);
    EXPECT_FALSE(in.pointers()[0].held);
}

}  // namespace
