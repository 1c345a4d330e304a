// The input service: what devices give it (keys, pointers, taps, a controller, the wheel) reaches
// the frame after it comes, in order; a pointer that went up is seen for one frame, then gone;
// bound keys and sticks move their axes in that frame.
#include <gtest/gtest.h>

#include "platform/services/input.h"
#include "platform/services/settings.h"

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

namespace {

using platform::InputDevice;
using platform::InputEvent;
using platform::KeyCode;

// Keys: a hold lasts until its release, a press is one frame, and a hold let go before its
// first frame is still seen for that frame, so no key is lost between two frames.
TEST(InputKeys, HoldsPressesAndQuickOnes) {
    Input in;
    in.Hold(KeyCode::W);
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKeyDown(KeyCode::W));
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKey(KeyCode::W));
    EXPECT_FALSE(in.GetKeyDown(KeyCode::W));
    in.Release(KeyCode::W);
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKeyUp(KeyCode::W));
    EXPECT_FALSE(in.GetKey(KeyCode::W));

    in.Hold(KeyCode::Escape);
    in.Release(KeyCode::Escape);
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKeyDown(KeyCode::Escape));
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(in.GetKey(KeyCode::Escape));

    // Pressed on two frames running: held through both, down once.
    in.PressNextFrame(KeyCode::Alpha7);
    in.BeginFrame(0.02);
    in.PressNextFrame(KeyCode::Alpha7);
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKey(KeyCode::Alpha7));
    EXPECT_FALSE(in.GetKeyDown(KeyCode::Alpha7));
    EXPECT_FALSE(in.GetKeyUp(KeyCode::Alpha7));
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKeyUp(KeyCode::Alpha7));
    // A press of a key already held by a hold lets it go after its frame.
    in.Hold(KeyCode::S);
    in.BeginFrame(0.02);
    in.PressNextFrame(KeyCode::S);
    in.BeginFrame(0.02);
    in.BeginFrame(0.02);
    EXPECT_FALSE(in.GetKey(KeyCode::S));
}

// Bound keys move their axes in the frame they are seen, at the settings' rates; a pushed stick
// wins over them past its dead zone; idle devices leave an axis that an on-screen control set.
TEST(InputAxes, KeysAndSticksMoveTheBoundAxesInTheirFrame) {
    Input in;
    in.Hold(KeyCode::W);
    in.Hold(KeyCode::LeftArrow);
    in.Hold(KeyCode::Space);
    in.BeginFrame(0.1);  // sensitivity 3 a second
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.3f, 1e-5f);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -0.3f, 1e-5f);
    EXPECT_NEAR(in.GetAxis("Brake"), 0.3f, 1e-5f);
    EXPECT_EQ(in.AxisDevice("Vertical"), InputDevice::Keyboard);
    EXPECT_EQ(in.KeyDirection("Horizontal"), -1);
    in.Release(KeyCode::W);
    in.BeginFrame(0.1);  // gravity 3 a second
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.0f, 1e-5f);
    EXPECT_EQ(in.AxisDevice("Vertical"), InputDevice::None);

    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::LeftX, 0.6f));  // dead zone 0.2
    in.BeginFrame(0.1);
    EXPECT_NEAR(in.GetAxis("Horizontal"), 0.5f, 1e-5f);
    EXPECT_EQ(in.AxisDevice("Horizontal"), InputDevice::Gamepad);
    EXPECT_EQ(in.last_device(), InputDevice::Gamepad);
    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::LeftX, 0.1f));  // inside it: the keys
    in.BeginFrame(0.1);
    EXPECT_NEAR(in.GetAxis("Horizontal"), -1.0f, 1e-5f) << "the keys went on rising meanwhile";
    // The right trigger drives forward, the left one brakes.
    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::RightTrigger, 1));
    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::LeftTrigger, 0.6f));
    in.BeginFrame(0.02);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 1);
    EXPECT_NEAR(in.GetAxis("Brake"), 0.5f, 1e-5f) << "Space is held too; the trigger wins";

    in.Release(KeyCode::Space);
    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::RightTrigger, 0));
    in.Queue(InputEvent::OfGamepad(platform::GamepadAxis::LeftTrigger, 0));
    for (int i = 0; i < 50; ++i)
        in.BeginFrame(0.02);
    in.SetAxis("Vertical", 0.8f, InputDevice::Pointer);
    in.BeginFrame(0.02);
    EXPECT_FLOAT_EQ(in.GetAxis("Vertical"), 0.8f);
    EXPECT_EQ(in.AxisDevice("Vertical"), InputDevice::Pointer);
}

TEST(InputAxes, BindingsAndRatesComeFromTheSettingsAndBadOnesAreNamed) {
    platform::Settings s;
    ASSERT_FALSE(s.SetPair("input.axis.Vertical=I;K"));
    ASSERT_FALSE(s.SetPair("input.sensitivity=10"));
    Input in;
    ASSERT_EQ(in.Configure(s), "");
    in.Hold(KeyCode::I);
    in.Hold(KeyCode::W);
    in.BeginFrame(0.05);
    EXPECT_NEAR(in.GetAxis("Vertical"), 0.5f, 1e-5f);

    platform::Settings bad;
    bad.Set("input.axis.Vertical", "I,Pedal;K");
    EXPECT_NE(in.Configure(bad).find("unknown key 'Pedal'"), std::string::npos);
    bad = platform::Settings();
    bad.Set("input.dead_zone", "2");
    EXPECT_NE(in.Configure(bad).find("input.dead_zone"), std::string::npos);
    // A bad setting changes nothing: I still drives.
    in.BeginFrame(0.05);
    EXPECT_NEAR(in.GetAxis("Vertical"), 1.0f, 1e-5f);
}

// A pointer let go near where it went down is a tap; one dragged away is not, and its drag turns
// the view ("Mouse X", "Mouse Y") unless an on-screen control has claimed it. The wheel scrolls
// for one frame.
TEST(InputPointers, TapsDragsAndTheWheel) {
    Input in;
    in.PointerDown(0, {100, 100});
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.GetKey(KeyCode::Mouse0));
    EXPECT_EQ(in.last_device(), InputDevice::Pointer);
    in.PointerUp(0, {105, 102});
    in.BeginFrame(0.02);
    ASSERT_EQ(in.taps().size(), 1u);
    EXPECT_EQ(in.taps()[0], (Vector2{105, 102}));
    EXPECT_FALSE(in.GetKey(KeyCode::Mouse0));

    in.PointerDown(1, {100, 100});
    in.PointerDown(2, {600, 300});
    in.BeginFrame(0.02);
    in.Claim(2);  // an on-screen control took it
    in.PointerMove(1, {130, 80});
    in.PointerMove(2, {700, 300});
    in.BeginFrame(0.02);
    EXPECT_NEAR(in.GetAxis("Mouse X"), 3.0f, 1e-5f);  // 0.1 a pixel
    EXPECT_NEAR(in.GetAxis("Mouse Y"), 2.0f, 1e-5f);  // up is positive
    in.BeginFrame(0.02);
    EXPECT_EQ(in.GetAxis("Mouse X"), 0.0f);
    in.PointerUp(1, {130, 80});
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.taps().empty());

    in.Queue(InputEvent::OfScroll(2));
    in.BeginFrame(0.02);
    EXPECT_NEAR(in.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5f);
    in.BeginFrame(0.02);
    EXPECT_EQ(in.GetAxis("Mouse ScrollWheel"), 0.0f);
}

// What was queued is there to read (a recorder writes it down) until the frame takes it.
TEST(InputEvents, PendingHoldsTheQueuedEventsInOrderUntilTheFrame) {
    Input in;
    in.Hold(KeyCode::W);
    in.PointerDown(3, {1, 2});
    ASSERT_EQ(in.pending().size(), 2u);
    EXPECT_EQ(in.pending()[0].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(in.pending()[1].id, 3);
    in.BeginFrame(0.02);
    EXPECT_TRUE(in.pending().empty());
}

}  // namespace
