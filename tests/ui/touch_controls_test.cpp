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
// centred on (640, 360) with a range of 100, the pad over the top right quarter.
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
       {"type": "TouchControl", "kind": "Pad", "axes": ["Mouse X", "Mouse Y"], "sensitivity": 0.5}]}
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

TEST(TouchControlDataTest, ABadControlFailsTheLoad) {
    platform::Engine e;
    platform::Json data = platform::Json::parse(R"({"objects": [{"name": "C", "components": [
        {"type": "Canvas"}], "children": [{"name": "W", "components": [
        {"type": "TouchControl", "kind": "Wheel", "range": 0}]}]}]})");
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
}

}  // namespace
}  // namespace uitest
