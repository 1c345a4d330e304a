// On-screen controls: fingers on a pedal, a wheel, a joystick and a look pad feed the axes the
// keyboard feeds, several at once, and let go of them on release.

#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/input.h"
#include "platform/ui/touch_controls.h"

namespace uitest {
namespace {

// At 1280x720 (scale 1): the wheel's centre at (200, 520), the pedal at (1150, 520), the joystick
// centred on (640, 360) with a range of 100, the pad over the top right quarter, and a steering
// wheel that keys turn centred on (500, 520).
constexpr const char* kControls = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler"}], "children": [
    {"name": "Wheel", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [100, 420], "sizeDelta": [200, 200]},
       {"type": "TouchControl", "kind": "Wheel", "axes": ["Horizontal", "SteeringWheel"], "range": 90}]},
    {"name": "Gas", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [1100, 420], "sizeDelta": [100, 200]},
       {"type": "TouchControl", "kind": "Pedal", "axes": ["Vertical"], "value": 1}]},
    {"name": "Stick", "components": [{"type": "RectTransform", "sizeDelta": [200, 200]},
       {"type": "TouchControl", "kind": "Joystick", "axes": ["JX", "JY"], "range": 100}]},
    {"name": "Pad", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0], "anchorMax": [1, 0.25],
       "sizeDelta": [0, 0]},
       {"type": "TouchControl", "kind": "Pad", "axes": ["Mouse X", "Mouse Y"], "sensitivity": 0.5}]},
    {"name": "Steer", "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0],
       "pivot": [0, 0], "anchoredPosition": [400, 420], "sizeDelta": [200, 200]},
       {"type": "TouchControl", "kind": "Wheel", "axes": ["Steer"], "range": 90, "keyAxis": "Horizontal"}]}
  ]}
]})";

class TouchControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::Json data = platform::Json::parse(kControls);
        e.register_scene("T", [data](platform::Engine& en) {
            std::string s;
            for (auto& x : platform::build_scene(en, data, "scenes/T.json"))
                s += x + "\n";
            return s;
        });
        ASSERT_EQ(e.load_scene_now("T"), "");
        e.frame(0.02);
    }
    float axis(const char* name) { return e.input().GetAxis(name); }
    void frame() { e.frame(0.02); }
    platform::Engine e;
};

TEST_F(TouchControlTest, APedalAndAWheelHeldTogether) {
    platform::Input& in = e.input();
    in.PointerDown(1, {1150, 520});  // the pedal
    in.PointerDown(2, {299, 520});   // the wheel's right edge
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 1);
    EXPECT_FLOAT_EQ(axis("Horizontal"), 0);
    // A quarter turn clockwise (from the right edge to the bottom) is full right lock.
    in.PointerMove(2, {200, 620});
    frame();
    EXPECT_NEAR(axis("Horizontal"), 1, 1e-5);
    EXPECT_NEAR(axis("SteeringWheel"), 1, 1e-5);
    EXPECT_FLOAT_EQ(axis("Vertical"), 1);
    // Half back, then further than a full turn the other way: clamped.
    in.PointerMove(2, {271, 591});
    frame();
    EXPECT_NEAR(axis("Horizontal"), 0.5f, 0.01f);
    in.PointerMove(2, {200, 420});
    frame();
    EXPECT_NEAR(axis("Horizontal"), -1, 1e-5);
    // Letting go of the pedal leaves the wheel held.
    in.PointerUp(1, {1150, 520});
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);
    EXPECT_NEAR(axis("Horizontal"), -1, 1e-5);
    in.PointerUp(2, {200, 420});
    frame();
    EXPECT_FLOAT_EQ(axis("Horizontal"), 0);
    EXPECT_FALSE(e.Find("Canvas/Wheel")->GetComponent<platform::TouchControl>()->held());
}

TEST_F(TouchControlTest, JoystickFollowsItsFingerAndPadReadsMovement) {
    platform::Input& in = e.input();
    in.PointerDown(3, {640, 360});
    in.PointerDown(4, {1000, 50});
    frame();
    EXPECT_FLOAT_EQ(axis("JX"), 0);
    EXPECT_FLOAT_EQ(axis("Mouse X"), 0);
    struct Step {
        platform::Vector2 stick, pad;
        float jx, jy, mx, my;
    } steps[] = {
        {{690, 360}, {1010, 50}, 0.5f, 0, 5, 0},    // right half way; the pad moved 10 right
        {{640, 260}, {1010, 40}, 0, 1, 0, 5},       // straight up; the pad moved 10 up
        {{940, 660}, {1010, 40}, 1, -1, 0, 0},      // far down right: clamped; the pad still
        {{0, 360}, {1300, 700}, -1, 0, 145, -330},  // the pad follows its finger off its area
    };
    for (const Step& s : steps) {
        in.PointerMove(3, s.stick);
        in.PointerMove(4, s.pad);
        frame();
        EXPECT_NEAR(axis("JX"), s.jx, 1e-5);
        EXPECT_NEAR(axis("JY"), s.jy, 1e-5);
        EXPECT_NEAR(axis("Mouse X"), s.mx, 1e-4);
        EXPECT_NEAR(axis("Mouse Y"), s.my, 1e-4);
    }
    in.PointerUp(3, {0, 360});
    in.PointerUp(4, {1300, 700});
    frame();
    EXPECT_FLOAT_EQ(axis("JX"), 0);
    EXPECT_FLOAT_EQ(axis("Mouse X"), 0);
}

TEST_F(TouchControlTest, AFingerThatWentDownElsewhereIsNotTaken) {
    platform::Input& in = e.input();
    e.input().SetAxis("Vertical", 0.3f);  // the keyboard's
    in.PointerDown(5, {900, 520});        // beside the pedal
    frame();
    in.PointerMove(5, {1150, 520});  // slides onto it
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 0.3f);
    in.PointerUp(5, {1150, 520});
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 0.3f) << "an untouched control leaves its axes alone";
    // A control switched off while held lets go.
    in.PointerDown(6, {1150, 520});
    frame();
    EXPECT_FLOAT_EQ(axis("Vertical"), 1);
    e.Find("Canvas/Gas")->SetActive(false);
    EXPECT_FLOAT_EQ(axis("Vertical"), 0);
}

// The steering wheel is the one steering input: keys turn it at input.wheel_rate (2 a second)
// from the frame they are seen, and it comes back at input.wheel_return (3 a second); the stick
// sets it directly past its dead zone; a drag takes it on from where it stands, and let go it
// comes back at its rate.
TEST_F(TouchControlTest, KeysTheStickAndADragAllTurnTheSteeringWheel) {
    platform::Input& in = e.input();
    auto* steer = e.Find("Canvas/Steer")->GetComponent<platform::TouchControl>();
    in.Hold(platform::KeyCode::D);
    frame();
    EXPECT_NEAR(axis("Steer"), 0.04f, 1e-5) << "moves in the first frame the key is seen";
    for (int i = 0; i < 9; ++i)
        frame();
    EXPECT_NEAR(axis("Steer"), 0.4f, 1e-5);
    EXPECT_NEAR(steer->angle(), 36, 1e-3) << "the drawn wheel turns with it";
    EXPECT_EQ(axis("Horizontal") > 0, true) << "the key's own axis is left as the keys set it";
    for (int i = 0; i < 40; ++i)
        frame();
    EXPECT_FLOAT_EQ(axis("Steer"), 1) << "full lock";
    in.Release(platform::KeyCode::D);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_NEAR(axis("Steer"), 0.4f, 1e-5);
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FLOAT_EQ(axis("Steer"), 0);

    in.Queue(platform::InputEvent::OfGamepad(platform::GamepadAxis::LeftX, -0.6f));
    frame();
    EXPECT_NEAR(axis("Steer"), -0.5f, 1e-5) << "the stick past its dead zone of 0.2";
    EXPECT_NEAR(steer->angle(), -45, 1e-3) << "the drawn wheel turns with the stick too";
    in.Queue(platform::InputEvent::OfGamepad(platform::GamepadAxis::LeftX, 0));
    frame();
    EXPECT_NEAR(axis("Steer"), -0.44f, 1e-5) << "and back at the wheel's own rate";
    for (int i = 0; i < 20; ++i)
        frame();

    // Turned by keys to 0.4, then grabbed at its right edge: the drag goes on from 0.4.
    in.Hold(platform::KeyCode::RightArrow);
    for (int i = 0; i < 10; ++i)
        frame();
    in.Release(platform::KeyCode::RightArrow);
    in.PointerDown(1, {599, 520});
    frame();
    EXPECT_NEAR(axis("Steer"), 0.4f, 1e-4);
    in.PointerMove(1, {571, 591});  // an eighth of a turn on: 45 degrees more
    frame();
    EXPECT_NEAR(axis("Steer"), 0.9f, 0.01f);
    EXPECT_TRUE(steer->held());
    EXPECT_EQ(axis("Mouse X"), 0.0f) << "a drag the wheel takes does not turn the view";
    in.PointerUp(1, {571, 591});
    frame();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_NEAR(axis("Steer"), 0.6f, 0.01f) << "let go, it comes back at its rate";
    EXPECT_FALSE(steer->held());
}

TEST(TouchControlDataTest, ABadControlFailsTheLoad) {
    platform::Engine e;
    platform::Json data = platform::Json::parse(R"({"objects": [{"name": "C", "components": [
        {"type": "Canvas"}], "children": [{"name": "W", "components": [
        {"type": "TouchControl", "kind": "Wheel", "range": 0}]}, {"name": "P", "components": [
        {"type": "TouchControl", "kind": "Pedal", "axes": ["Vertical"], "keyAxis": "Horizontal"}]}]}]})");
    e.register_scene("T", [data](platform::Engine& en) {
        std::string s;
        for (auto& x : platform::build_scene(en, data, "scenes/T.json"))
            s += x + "\n";
        return s;
    });
    std::string err = e.load_scene_now("T");
    EXPECT_NE(err.find("object C/W: component TouchControl: field axes: names no axis"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("field range: must be above 0"), std::string::npos) << err;
    EXPECT_NE(err.find("object C/P: component TouchControl: field keyAxis: only a wheel or a "
                       "joystick is turned by keys"),
              std::string::npos)
        << err;
}

}  // namespace
}  // namespace uitest
