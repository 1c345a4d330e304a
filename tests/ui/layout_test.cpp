// UI layout and taps: rectangles from anchors, pivots and canvas scaling at the common screen
// shapes, bad rectangles failing the load, and taps reaching the topmost button that may take
// them, after the immediate GUI.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/input.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"

namespace uitest {
namespace {

using platform::Rect;
using platform::Vector2;

// One list for the whole process, filled by GuiCorner and by the listeners of listen_to_buttons.
// It outlives each engine, so entries of an earlier test stay in it until someone clears it; tap()
// and the press helpers do so before they run a frame, and a new test that reads it directly must
// do the same.
std::vector<std::string>& clicks() {
    static std::vector<std::string> c;
    return c;
}

// Draws one immediate-mode button over the top-left 200x100 of the screen.
struct GuiCorner : platform::Component {
    void OnGUI() override {
        // Button answers true in the pass in which the click lands, so one click adds one "gui".
        // The button spans x 0 to 200 and y 0 to 100: a tap at (50, 50) is inside it, one at (500,
        // 50) is not.
        if (engine().gui().Button({0, 0, 200, 100}, "corner")) clicks().push_back("gui");
    }
};
// Makes the type usable in the scene texts as "GuiCorner"; it has no fields to read, hence the
// empty body.
PATROL_COMPONENT(GuiCorner, t) {}

// Builds the scene from JSON text and makes it the current one. The result is the errors of the
// load, a line each, so an empty string means success; tests that need the scene assert on that
// before they look up objects.
std::string load(platform::Engine& e, const std::string& text) {
    platform::Json data = platform::Json::parse(text, nullptr, true, true);
    // The parsed data is captured by value, so the registered function owns what it builds from
    // and does not lean on this call's locals.
    e.register_scene("T", [data](platform::Engine& en) {
        std::string s;
        // The path opens no file here: the objects come from `data`, and "scenes/T.json" is the
        // name that the error messages begin with, as the bad-rectangle test expects.
        for (auto& x : platform::build_scene(en, data, "scenes/T.json"))
            s += x + "\n";
        return s;
    });
    return e.load_scene_now("T");
}

// Every button of the scene records its path when clicked.
void listen_to_buttons(platform::Engine& e) {
    // Goes through all objects, inactive ones too, so a button in a panel that opens later is
    // recorded as well (PausePanel/Resume in kPlay). Call it after load(), since the buttons do
    // not exist before. The path is taken now and kept by value: it names the place the button had
    // when the listener was added.
    for (platform::GameObject* o : e.all_objects())
        if (auto* b = o->GetComponent<platform::Button>())
            b->AddListener([path = o->transform().path()] { clicks().push_back(path); });
}

// JSON text of a RectTransform component. The first four arguments are arrays already written as
// text, such as "[0.5, 0.5]"; `extra` goes in before the closing brace, so it has to start with a
// comma. No pivot is written, which leaves the default, the middle: anchors at 0.5, position 0 and
// size 100 by 100 give a box of 590..690 by 310..410 on a 1280x720 screen.
std::string rt(const char* anchor_min, const char* anchor_max, const char* pos, const char* size,
               const char* extra = "") {
    return std::string(R"({"type": "RectTransform", "anchorMin": )") + anchor_min +
           R"(, "anchorMax": )" + anchor_max + R"(, "anchoredPosition": )" + pos +
           R"(, "sizeDelta": )" + size + extra + "}";
}

// Compares field by field with a tolerance of 0.01, since scaled rectangles are float results;
// `what` tells which case of a table failed.
void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 0.01) << what;
    EXPECT_NEAR(got.y, want.y, 0.01) << what;
    EXPECT_NEAR(got.width, want.width, 0.01) << what;
    EXPECT_NEAR(got.height, want.height, 0.01) << what;
}

// The size is the span between the anchors plus sizeDelta, and the pivot's point of the box is put
// at the anchors plus the position, y growing downwards. For the top-right case the anchor is
// (500, 50), moved to (490, 60); with the pivot at the box's own top-right corner, x is 490 - 80 =
// 410 and y stays 60. In the last case 400 - 500 would be -100 wide, which is held at 0, while the
// height is 200 - 10 = 190.
TEST(RectTransformTest, PlacesByAnchorsPivotPositionAndSize) {
    const Rect parent{100, 50, 400, 200};
    struct Case {
        const char* what;
        Vector2 amin, amax, pivot, pos, size;
        Rect want;
    } cases[] = {
        {"centred point",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {},
         {100, 40},
         {250, 130, 100, 40}},
        {"top-right corner, pivot at its corner, pushed in",
         {1, 0},
         {1, 0},
         {1, 0},
         {-10, 10},
         {80, 30},
         {410, 60, 80, 30}},
        {"stretched with margins (negative size)",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {},
         {-20, -40},
         {110, 70, 380, 160}},
        {"bottom strip", {0, 1}, {1, 1}, {0.5f, 1}, {0, -5}, {0, 50}, {100, 195, 400, 50}},
        {"margins larger than the parent give an empty rectangle",
         {0, 0},
         {1, 1},
         {0, 0},
         {},
         {-500, -10},
         {100, 50, 0, 190}},
    };
    for (const Case& c : cases) {
        // A new RectTransform for each case with all five inputs set, so neither the defaults nor
        // the case before take part. Place() needs no engine or canvas, just the parent's
        // rectangle.
        platform::RectTransform r;
        r.anchorMin = c.amin, r.anchorMax = c.amax, r.pivot = c.pivot;
        r.anchoredPosition = c.pos, r.sizeDelta = c.size;
        expect_rect(r.Place(parent), c.want, c.what);
    }
}

// The default reference is 1280x720. Match 0 takes the ratio of the widths, 1 that of the heights:
// at 2340x1080 these are 2340 / 1280 = 1.828125 and 1080 / 720 = 1.5. On a 16:9 screen both ratios
// agree, so the match makes no difference there.
TEST(CanvasScalerTest, ScalesFromTheReferenceByWidthHeightOrBetween) {
    struct Case {
        float match, w, h, want;
    } cases[] = {
        {1, 1280, 720, 1},
        {1, 1920, 1080, 1.5f},
        {0, 1920, 1080, 1.5f},
        {1, 2340, 1080, 1.5f},
        {0, 2340, 1080, 1.828125f},
        {0.5f, 2340, 1080, 1.65601f},  // the geometric mean of 1.5 and 1.828
        {1, 640, 360, 0.5f},
    };
    for (const Case& c : cases) {
        platform::CanvasScaler s;
        s.matchWidthOrHeight = c.match;
        EXPECT_NEAR(s.ScaleFactor(c.w, c.h), c.want, 1e-4)
            << c.w << "x" << c.h << " match " << c.match;
    }
}

// The two 16:9 screens keep their full rectangle. The longer 2340x1080 loses 94 pixels at either
// side and 32 at top and bottom: 2340 - 2 * 94 = 2152 and 1080 - 2 * 32 = 1016.
TEST(SafeAreaTest, OnlyPhoneShapesLoseTheirCorners) {
    expect_rect(platform::SafeArea(1280, 720), {0, 0, 1280, 720}, "1280x720");
    expect_rect(platform::SafeArea(1920, 1080), {0, 0, 1920, 1080}, "1920x1080");
    expect_rect(platform::SafeArea(2340, 1080), {94, 32, 2152, 1016}, "2340x1080");
}

// A canvas scaled by height, a panel in the safe area's top-right corner with a button in it,
// and an inactive child.
constexpr const char* kScaledScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler", "matchWidthOrHeight": 1}],
   "children": [
     {"name": "Background"},
     {"name": "Panel", "components": [
        {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
         "anchoredPosition": [-10, 10], "sizeDelta": [200, 100], "safeArea": true}],
      "children": [
        {"name": "Button", "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-20, -20]},
           {"type": "Button"}]},
        {"name": "Hidden", "active": false}
      ]}
   ]}
]})";

// Offsets and sizes are in canvas units and grow with the scale, while the safe area is in screen
// pixels. At 2340x1080 the panel's left edge is 2246 - 1.5 * 10 - 1.5 * 200 = 1931 and its top 32
// + 15 = 47; the button, stretched over the panel with 10 units of margin all round, starts 15
// pixels further in, at (1946, 62).
TEST(LayoutTest, NestedRectanglesAtEachScreenShape) {
    platform::Engine e;
    ASSERT_EQ(load(e, kScaledScene), "");
    struct Case {
        int w, h;
        Rect panel, button;
    } cases[] = {
        {1280, 720, {1070, 10, 200, 100}, {1080, 20, 180, 80}},
        {1920, 1080, {1605, 15, 300, 150}, {1620, 30, 270, 120}},
        // Scale 1.5; the safe area's right edge is at 2246 and its top at 32.
        {2340, 1080, {1931, 47, 300, 150}, {1946, 62, 270, 120}},
    };
    for (const Case& c : cases) {
        std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        // The screen size is an argument of the layout, so one loaded scene serves for all three
        // shapes and nothing has to be reset between them.
        auto layout = platform::LayoutUi(e, c.w, c.h);
        const platform::GameObject* panel = e.Find("Canvas/Panel");
        const platform::GameObject* button = e.Find("Canvas/Panel/Button");
        ASSERT_TRUE(panel && button);
        expect_rect(layout.find(*panel)->rect, c.panel, at + " panel");
        expect_rect(layout.find(*button)->rect, c.button, at + " button");
        // Background has no RectTransform and so takes its parent's whole rectangle. On the phone
        // shape that is the full screen and not the safe area, which applies just to the panel
        // that asks for it.
        expect_rect(layout.find(*e.Find("Canvas/Background"))->rect, {0, 0, float(c.w), float(c.h)},
                    at + " background fills the screen");
        // The same rectangle when only the one object is asked for.
        auto alone = platform::ScreenRect(*button, c.w, c.h);
        // ScreenRect may come back empty, so this is asserted before the value is read.
        ASSERT_TRUE(alone) << at;
        expect_rect(*alone, c.button, at + " button alone");
    }
    auto layout = platform::LayoutUi(e, 1280, 720);
    const platform::UiNode* hidden =
        layout.find(e.Find("Canvas/Panel")->transform().Find("Hidden")->gameObject());
    // An inactive object still has a node in the layout. Finding a node therefore does not mean
    // that the object is visible; `shown` tells that.
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->shown);
    EXPECT_TRUE(layout.find(*e.Find("Canvas/Panel"))->shown);
}

// Anchors have to lie in 0..1 and the upper one may not be below the lower. A negative size is an
// error where the anchors meet in a point, as there is no span for it to shrink. A reference
// resolution with a zero side is refused as well, since the scale is the screen's size over the
// reference.
TEST(LayoutTest, BadRectanglesFailTheLoadNamingFileObjectAndField) {
    struct Case {
        const char* component;
        const char* expected;
    } cases[] = {
        {R"({"type": "RectTransform", "anchorMin": [-0.1, 0]})",
         "scenes/T.json: object Canvas/Obj: component RectTransform: field anchorMin: anchors lie "
         "in 0..1"},
        {R"({"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1.5]})",
         "component RectTransform: field anchorMax: anchors lie in 0..1"},
        {R"({"type": "RectTransform", "anchorMin": [0.8, 0], "anchorMax": [0.2, 1]})",
         "component RectTransform: field anchorMax: below anchorMin"},
        {R"({"type": "RectTransform", "sizeDelta": [-10, 20]})",
         "scenes/T.json: object Canvas/Obj: component RectTransform: field sizeDelta: negative "
         "size"},
        {R"({"type": "CanvasScaler", "referenceResolution": [0, 720]})",
         "component CanvasScaler: field referenceResolution"},
    };
    for (const auto& c : cases) {
        // A new engine for each case, so that the check for no roots sees what this failed load
        // left and nothing from another.
        platform::Engine e;
        std::string text =
            std::string(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
              "children": [{"name": "Obj", "components": [)") +
            c.component + "]}]}]}";
        std::string err = load(e, text);
        // Looks for a part of the message, so some cases give just its tail; the two that start
        // with the file's name check the whole path through object, component and field.
        EXPECT_NE(err.find(c.expected), std::string::npos) << "got: " << err;
        EXPECT_TRUE(e.roots().empty());
    }
    // Margins between stretched anchors are no negative size.
    platform::Engine e;
    // With anchors from 0 to 1 the size is the parent's less 10 on each axis, which stays
    // positive, so the load reports nothing.
    EXPECT_EQ(load(e, R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-10, -10]}]}]})"),
              "");
}

// Two canvases. "Low" (order 0) holds Under, a full-screen button, and a later sibling Over in
// the middle; "High" (order 5, listed first) holds a group with a button over the same middle.
std::string tap_scene(const std::string& group, const std::string& high_canvas = "") {
    // `group` is the list of components of High/Group, and `high_canvas` more fields for High's
    // canvas, starting with a comma. With no CanvasScaler, units are pixels: at 1280x720 Top
    // covers 590..690 by 310..410, Over 490..790 by 210..510, and Under the whole screen. Group
    // has no RectTransform and fills its canvas, so an Image placed on it covers the screen too.
    return R"({"objects": [
  {"name": "GuiDrawer", "components": [{"type": "GuiCorner"}]},
  {"name": "High", "components": [{"type": "Canvas", "sortingOrder": 5)" +
           high_canvas + R"(}], "children": [
     {"name": "Group", "components": [)" +
           group + R"(], "children": [
        {"name": "Top", "components": [)" +
           rt("[0.5, 0.5]", "[0.5, 0.5]", "[0, 0]", "[100, 100]") + R"(, {"type": "Button"}]}]}]},
  {"name": "Low", "components": [{"type": "Canvas"}], "children": [
     {"name": "Under", "components": [{"type": "Button"}]},
     {"name": "Over", "components": [)" +
           rt("[0.5, 0.5]", "[0.5, 0.5]", "[0, 0]", "[300, 300]") + R"(, {"type": "Button"}]}]}
]})";
}

// Queues all the points before running a single frame, so they count as taps of the same frame;
// for taps in separate frames call it once per point. What it returns is a copy of the clicks of
// that frame, in the order they came.
std::vector<std::string> tap(platform::Engine& e, std::vector<Vector2> points) {
    clicks().clear();
    for (Vector2 p : points)
        e.input().QueueTap(p);
    e.frame(0.02);
    return clicks();
}

TEST(TapTest, TheTopmostButtonThatTakesTapsGetsIt) {
    // Each point separates layers. (640, 360) lies in Top, Over and Under; (520, 360) is left of
    // Top's edge at 590 but still in Over; (1000, 600) is in Under alone; (50, 50) is in both
    // Under and the immediate GUI's button, so it shows which of the two is asked first.
    const Vector2 middle{640, 360}, off_middle{520, 360}, corner{50, 50}, far{1000, 600};
    const std::string open = R"({"type": "CanvasGroup"})";
    struct Case {
        const char* what;
        std::string group;   // the components of High/Group
        std::string canvas;  // extra fields of High's canvas
        Vector2 at;
        std::vector<std::string> want;
    } cases[] = {
        {"the higher canvas wins although it comes first", open, "", middle, {"High/Group/Top"}},
        {"a later sibling is on top of an earlier one", open, "", off_middle, {"Low/Over"}},
        {"nothing above: the full-screen button", open, "", far, {"Low/Under"}},
        {"the immediate GUI first", open, "", corner, {"gui"}},
        {"a group not interactable takes none",
         R"({"type": "CanvasGroup", "interactable": false})",
         "",
         middle,
         {"Low/Over"}},
        {"a group not blocking raycasts takes none",
         R"({"type": "CanvasGroup", "blocksRaycasts": false})",
         "",
         middle,
         {"Low/Over"}},
        {"a group at opacity 0 takes none",
         R"({"type": "CanvasGroup", "alpha": 0})",
         "",
         middle,
         {"Low/Over"}},
        {"a switched-off canvas takes none", open, R"(, "enabled": false)", middle, {"Low/Over"}},
        {"a modal panel's image stops a tap beside its buttons",
         R"({"type": "Image", "raycastTarget": true})",
         "",
         off_middle,
         {}},
        {"a modal panel's own buttons still take taps",
         R"({"type": "Image", "raycastTarget": true})",
         "",
         middle,
         {"High/Group/Top"}},
        {"an image that is no raycast target stops nothing",
         R"({"type": "Image"})",
         "",
         off_middle,
         {"Low/Over"}},
    };
    // Each case loads its own scene, because the group and canvas settings are part of the JSON
    // text. An empty `want` means that the tap was swallowed: it reached no listener, not even
    // that of the full-screen button below.
    for (const Case& c : cases) {
        platform::Engine e;
        ASSERT_EQ(load(e, tap_scene(c.group, c.canvas)), "") << c.what;
        listen_to_buttons(e);
        e.frame(0.02);
        EXPECT_EQ(tap(e, {c.at}), c.want) << c.what;
    }
}

// Three ways for Top to stop taking taps: not interactable, component disabled, and an inactive
// parent. In each the tap goes on to Over, which holds the same point, whereas a raycast target
// image would have stopped it.
TEST(TapTest, ButtonsThatCannotTakeTapsLetThemThrough) {
    platform::Engine e;
    ASSERT_EQ(load(e, tap_scene(R"({"type": "CanvasGroup"})")), "");
    listen_to_buttons(e);
    e.frame(0.02);
    auto* top = e.Find("High/Group/Top")->GetComponent<platform::Button>();
    top->interactable = false;
    EXPECT_EQ(tap(e, {{640, 360}}), std::vector<std::string>{"Low/Over"});
    // Each switch is put back before the next is tried, so that one cause at a time explains the
    // result.
    top->interactable = true;
    top->set_enabled(false);
    EXPECT_EQ(tap(e, {{640, 360}}), std::vector<std::string>{"Low/Over"});
    top->set_enabled(true);
    e.Find("High/Group")->SetActive(false);
    EXPECT_EQ(tap(e, {{640, 360}}), std::vector<std::string>{"Low/Over"});
    // A tap outside the screen reaches nothing.
    EXPECT_TRUE(tap(e, {{-5, 360}}).empty());
}

// The queue of taps has to be served even when there is no canvas to lay out, or the immediate GUI
// would never get its click.
TEST(TapTest, ASceneWithoutCanvasesStillGivesTheImmediateGuiItsClick) {
    platform::Engine e;
    ASSERT_EQ(load(e, R"({"objects": [{"name": "Gui", "components": [{"type": "GuiCorner"}]}]})"),
              "");
    e.frame(0.02);
    EXPECT_EQ(tap(e, {{50, 50}}), std::vector<std::string>{"gui"});
    EXPECT_TRUE(tap(e, {{500, 50}}).empty());
}

TEST(TapTest, SeveralTapsInOneFrameEachReachTheirButton) {
    platform::Engine e;
    ASSERT_EQ(load(e, tap_scene(R"({"type": "CanvasGroup"})")), "");
    listen_to_buttons(e);
    e.frame(0.02);
    // Three taps go to three different takers in one frame, and the clicks come in the order in
    // which the taps were queued.
    EXPECT_EQ(tap(e, {{50, 50}, {640, 360}, {1000, 600}}),
              (std::vector<std::string>{"gui", "High/Group/Top", "Low/Under"}));
    // The GUI sees only the first tap of a frame as its click; later taps go to the buttons.
    EXPECT_EQ(tap(e, {{640, 360}, {50, 50}}),
              (std::vector<std::string>{"High/Group/Top", "Low/Under"}));
    // A click that hides the top button: the next tap of the frame sees it gone.
    e.Find("High/Group/Top")->GetComponent<platform::Button>()->AddListener([&e] {
        // Runs beside the recording listener on the same button, so the click is still noted
        // before or after the group goes away.
        e.Find("High/Group")->SetActive(false);
    });
    // Both taps are at the same point. The first reaches Top and hides its group; the second gets
    // Over. What lies under a tap is thus decided tap by tap, not once for the frame.
    EXPECT_EQ(tap(e, {{640, 360}, {640, 360}}),
              (std::vector<std::string>{"High/Group/Top", "Low/Over"}));
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// Three buttons in reading order A (top left), B (top right), C (below, between them); D sits
// under a modal panel of a higher canvas and cannot be reached.
constexpr const char* kMenu = R"({"objects": [
  {"name": "Menu", "components": [{"type": "Canvas"}], "children": [
    {"name": "C", "components": [{"type": "RectTransform", "anchoredPosition": [0, 100]}, {"type": "Button"}]},
    {"name": "B", "components": [{"type": "RectTransform", "anchoredPosition": [150, -100]}, {"type": "Button"}]},
    {"name": "A", "components": [{"type": "RectTransform", "anchoredPosition": [-150, -100]}, {"type": "Button"}]},
    {"name": "D", "components": [{"type": "RectTransform", "anchoredPosition": [500, 300]}, {"type": "Button"}]}]},
  {"name": "Modal", "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
    {"name": "Panel", "components": [{"type": "RectTransform", "anchoredPosition": [500, 300]},
       {"type": "Image", "raycastTarget": true}]}]}
]})";

// On the 1280x720 screen the centres are A (490, 260), B (790, 260), C (640, 460) and D (1140,
// 660). The scene lists C, B, A, so an order that followed the file instead of the positions would
// fail here.
TEST(FocusTest, KeysMoveTheFocusInReadingOrderAndReturnTapsIt) {
    platform::Engine e;
    ASSERT_EQ(load(e, kMenu), "");
    listen_to_buttons(e);
    e.frame(0.02);
    auto& taps = platform::UiTaps::of(e);
    // Presses the keys together in one frame, which is how Shift+Tab arrives, and gives the name
    // of the button that has the focus afterwards, or "none". Clicks are cleared first, so
    // clicks() then holds what this press caused.
    auto press = [&](std::vector<platform::KeyCode> keys) {
        clicks().clear();
        for (auto k : keys)
            e.input().PressNextFrame(k);
        e.frame(0.02);
        e.frame(0.02);  // released, so the same key can go down again
        platform::Button* f = taps.focused();
        return f ? f->gameObject().name() : std::string("none");
    };
    using K = platform::KeyCode;
    EXPECT_EQ(press({K::Return}), "none") << "nothing has the focus at first";
    EXPECT_TRUE(clicks().empty());
    struct Step {
        std::vector<K> keys;
        const char* focus;
    } steps[] = {
        {{K::DownArrow}, "A"},  // nothing focused: the first
        {{K::Tab}, "B"},
        {{K::DownArrow}, "C"},  // the row below
        {{K::Tab}, "A"},        // round, past D
        {{K::LeftShift, K::Tab}, "C"},
        {{K::UpArrow}, "A"},     // the row above: of two as near, the first in reading order
        {{K::RightArrow}, "B"},  // along the row
        {{K::RightArrow}, "B"},  // nothing further that way: it stays
        {{K::LeftArrow}, "A"},
        {{K::UpArrow}, "A"},
        {{K::RightArrow}, "B"},
        {{K::UpArrow}, "B"},
    };
    // The steps depend on one another: each starts from the focus the one before left. From C, for
    // instance, A and B are both 150 to the side and 200 up, so Up takes A. Adding or moving a
    // step changes what the later ones should expect.
    for (const Step& s : steps)
        EXPECT_EQ(press(s.keys), s.focus);
    // The last step left the focus on B. Return taps it and does not move the focus.
    EXPECT_EQ(press({K::Return}), "B");
    EXPECT_EQ(clicks(), std::vector<std::string>{"Menu/B"});
    // A focused button that stops taking taps loses the focus.
    e.Find("Menu/B")->SetActive(false);
    // Return may not tap the button that was focused before, and the focus does not jump to a
    // neighbour by itself: it is simply gone.
    EXPECT_EQ(press({K::Return}), "none");
    EXPECT_TRUE(clicks().empty());
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// During play the HUD's buttons take no focus: the arrows and Return only drive, Escape still
// pauses and a button's own key taps it. A panel that opens over it takes the focus keys.
constexpr const char* kPlay = R"({"objects": [
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pause", "components": [{"type": "RectTransform", "anchoredPosition": [500, -300]},
       {"type": "Button", "focusable": false, "escape": true}]},
    {"name": "Briefing", "components": [{"type": "RectTransform", "anchoredPosition": [300, -300]},
       {"type": "Button", "focusable": false, "keys": ["M"]}]}]},
  {"name": "PausePanel", "active": false, "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
    {"name": "Resume", "components": [{"type": "RectTransform"}, {"type": "Button"}]}]}
]})";

// Neither HUD button is focusable and the panel with Resume is inactive at the start, so there is
// nothing for the focus keys to take. Once the panel is active, the same Down and Return that did
// nothing move the focus to Resume and tap it.
TEST(FocusTest, DuringPlayTheArrowsAndReturnDriveAndOnlyAPanelTakesThem) {
    platform::Engine e;
    ASSERT_EQ(load(e, kPlay), "");
    listen_to_buttons(e);
    e.frame(0.02);
    auto& taps = platform::UiTaps::of(e);
    using K = platform::KeyCode;
    auto press = [&](K k) {
        clicks().clear();
        e.input().PressNextFrame(k);
        e.frame(0.02);
        e.frame(0.02);
    };
    for (K k : {K::DownArrow, K::RightArrow, K::Tab, K::Return}) {
        press(k);
        EXPECT_EQ(taps.focused(), nullptr) << platform::key_name(k);
        EXPECT_TRUE(clicks().empty()) << platform::key_name(k);
    }
    // The keys still reach the game: a held arrow steers.
    e.input().Hold(K::RightArrow);
    // The key is held over this frame so that the axis has time to leave zero. Just its sign is
    // checked, not how fast it gets there.
    e.frame(0.1);
    EXPECT_GT(e.input().GetAxis("Horizontal"), 0);
    // Let go before the panel opens, or the arrow would still be down during the focus checks
    // below.
    e.input().Release(K::RightArrow);
    // Escape and M tap their buttons with no focus involved: the buttons name these keys
    // themselves, through "escape" and "keys".
    press(K::Escape);
    EXPECT_EQ(clicks(), std::vector<std::string>{"Hud/Pause"});
    press(K::M);
    EXPECT_EQ(clicks(), std::vector<std::string>{"Hud/Briefing"});

    // The panel is inactive since the load, hence FindAny; elsewhere in this test objects are
    // reached by key or by focus.
    e.FindAny("PausePanel")->SetActive(true);
    press(K::DownArrow);
    // Asserted, not expected, because the next line goes through the pointer.
    ASSERT_NE(taps.focused(), nullptr);
    EXPECT_EQ(taps.focused()->gameObject().name(), "Resume");
    press(K::Return);
    EXPECT_EQ(clicks(), std::vector<std::string>{"PausePanel/Resume"});
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// A screen with its back button, and a dialog of a higher canvas with its close button.
constexpr const char* kEscapeScreen = R"({"objects": [
  {"name": "Screen", "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "components": [{"type": "RectTransform", "anchoredPosition": [-500, -300]}, {"type": "Button", "escape": true}]},
    {"name": "Play", "components": [{"type": "RectTransform"}, {"type": "Button"}]}]},
  {"name": "Dialog", "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
    {"name": "Cover", "components": [{"type": "RectTransform", "anchoredPosition": [-500, -300]},
       {"type": "Image", "raycastTarget": true}]},
    {"name": "Close", "components": [{"type": "RectTransform", "anchoredPosition": [300, 0]}, {"type": "Button", "escape": true}]}]}
]})";

// Cover lies at the same place as the screen's Back button but on the higher canvas, so while the
// dialog is open a tap could not reach Back. Escape follows the same rule: with Close gone it taps
// nothing, and does not fall through to the screen behind.
TEST(FocusTest, EscapeTapsTheTopmostBackButtonATapCouldReach) {
    struct Case {
        const char* what;
        std::function<void(platform::Engine&)> arrange;
        std::vector<std::string> want;
    } cases[] = {
        {"the open dialog's close button, over the screen's",
         [](platform::Engine&) {},
         {"Dialog/Close"}},
        {"the dialog closed: the screen's back button",
         [](platform::Engine& e) { e.Find("Dialog")->SetActive(false); },
         {"Screen/Back"}},
        {"the dialog's button gone, its panel still over the back button",
         [](platform::Engine& e) { e.Find("Dialog/Close")->SetActive(false); },
         {}},
        {"a back button that takes no taps",
         [](platform::Engine& e) {
             // The dialog goes too, so that Cover no longer hides Back and its `interactable` flag
             // alone accounts for the empty result.
             e.Find("Dialog")->SetActive(false);
             e.Find("Screen/Back")->GetComponent<platform::Button>()->interactable = false;
         },
         {}},
    };
    for (const Case& c : cases) {
        platform::Engine e;
        ASSERT_EQ(load(e, kEscapeScreen), "") << c.what;
        listen_to_buttons(e);
        e.frame(0.02);
        // Runs after the listeners are attached and a frame has passed, so each case changes a
        // scene that is already up, as happens when a dialog closes in play.
        c.arrange(e);
        clicks().clear();
        e.input().PressNextFrame(platform::KeyCode::Escape);
        e.frame(0.02);
        EXPECT_EQ(clicks(), c.want) << c.what;
        // One press, one tap: the key held on does not tap again.
        clicks().clear();
        // No frame runs between this press and the one before, so the key never comes up and
        // counts as held. The press helpers above run a second frame to avoid just that.
        e.input().PressNextFrame(platform::KeyCode::Escape);
        e.frame(0.02);
        EXPECT_TRUE(clicks().empty()) << c.what;
    }
}

// A HUD with its pause button and a tutorial prompt that hides behind panels; a canvas of
// panels: a briefing and its question (one group), a pause panel, a please-wait overlay that
// takes the place of the others; and a notice drawn above them all with a button of its own.
constexpr const char* kPanels = R"({"objects": [
  {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
    {"name": "Pause", "components": [{"type": "RectTransform", "anchoredPosition": [500, -300]}, {"type": "Button"}]},
    {"name": "Prompt", "components": [{"type": "CanvasGroup", "hideBehindPanels": true}], "children": [
      {"name": "Hint", "components": [{"type": "RectTransform", "anchoredPosition": [0, 250]}, {"type": "Image"}]}]}]},
  {"name": "Panels", "components": [{"type": "Canvas", "sortingOrder": 10}], "children": [
    {"name": "Briefing", "components": [{"type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [400, 200]},
       {"type": "Image", "raycastTarget": true}, {"type": "ModalPanel", "group": "b"}], "children": [
      {"name": "Start", "components": [{"type": "RectTransform"}, {"type": "Button"}]}]},
    {"name": "Question", "components": [{"type": "RectTransform", "anchoredPosition": [0, 120], "sizeDelta": [400, 120]},
       {"type": "Image", "raycastTarget": true}, {"type": "ModalPanel", "group": "b", "backdrop": [0, 0, 0, 0]}], "children": [
      {"name": "Yes", "components": [{"type": "RectTransform"}, {"type": "Button"}]}]},
    {"name": "PausePanel", "active": false, "components": [{"type": "RectTransform", "sizeDelta": [400, 400]},
       {"type": "Image", "raycastTarget": true}, {"type": "ModalPanel", "backdrop": [0, 0, 0, 0.5]}], "children": [
      {"name": "Resume", "components": [{"type": "RectTransform"}, {"type": "Button"}]}]},
    {"name": "Wait", "active": false, "components": [{"type": "ModalPanel", "replaces": true}]}]},
  {"name": "Above", "components": [{"type": "Canvas", "sortingOrder": 20}], "children": [
    {"name": "Notice", "components": [{"type": "RectTransform", "anchoredPosition": [-500, 300]}, {"type": "Button"}]}]}
]})";

TEST(PanelTest, OnePanelAtATimeTakesTheTapsTheFocusAndTheScreenBehindIt) {
    // Centres of the buttons on the 1280x720 screen: Pause is (640 + 500, 360 - 300), Start sits
    // in the middle of Briefing at (640, 360 - 100), Yes in that of Question at (640, 360 + 120),
    // and Notice is at (640 - 500, 360 + 300).
    const Vector2 pause{1140, 60}, start{640, 260}, yes{640, 480}, resume{640, 360},
        notice{140, 660};
    struct Case {
        const char* what;
        std::vector<const char*> shown, hidden;  // objects switched on and off first
        const char* top;                         // the panel up, or null
        const char* backdrop_under;              // where the backdrop is drawn, or null
        std::vector<Vector2> taps;
        std::vector<std::string> want;
        std::vector<const char*> not_drawn;
    } cases[] = {
        {"the briefing and its question are one panel; the HUD waits",
         {},
         {},
         "Panels/Question",
         "Panels/Briefing",
         {pause, start, yes, notice},
         {"Panels/Briefing/Start", "Panels/Question/Yes", "Above/Notice"},
         {"Hud/Prompt", "Hud/Prompt/Hint"}},
        {"the question alone, with no backdrop, still keeps the HUD from taps",
         {},
         {"Panels/Briefing"},
         "Panels/Question",
         nullptr,
         {pause, yes},
         {"Panels/Question/Yes"},
         {"Hud/Prompt/Hint"}},
        {"no panel: the HUD and its prompt",
         {},
         {"Panels/Briefing", "Panels/Question"},
         nullptr,
         nullptr,
         {pause, start},
         {"Hud/Pause"},
         {}},
        {"the pause panel over the briefing takes its place",
         {"Panels/PausePanel"},
         {},
         "Panels/PausePanel",
         "Panels/PausePanel",
         {start, resume, pause},
         {"Panels/PausePanel/Resume"},
         {"Hud/Prompt/Hint"}},
        {"please wait replaces the panels it would cover",
         {"Panels/PausePanel", "Panels/Wait"},
         {},
         "Panels/Wait",
         "Panels/Wait",
         {resume, start, pause},
         {},
         {"Panels/PausePanel", "Panels/PausePanel/Resume", "Panels/Briefing/Start"}},
    };
    // By path, active or not.
    auto find = [](platform::Engine& e, const std::string& path) {
        for (platform::GameObject* o : e.all_objects())
            if (o->transform().path() == path) return o;
        // The cast is needed because a lambda's return statements must all deduce the same type; a
        // bare nullptr would not match the GameObject* returned in the loop.
        return static_cast<platform::GameObject*>(nullptr);
    };
    for (const Case& c : cases) {
        platform::Engine e;
        ASSERT_EQ(load(e, kPanels), "") << c.what;
        listen_to_buttons(e);
        for (const char* p : c.shown)
            find(e, p)->SetActive(true);
        for (const char* p : c.hidden)
            find(e, p)->SetActive(false);
        // One frame after the switching, so that the layout read next and the taps both see the
        // panels as this case wants them.
        e.frame(0.02);
        platform::UiLayout layout = platform::LayoutUi(e);
        // The layout refers to its nodes by index, and a negative index stands for none. The
        // lambda reads the `layout` above, so both have to come from the same call.
        auto node_path = [&](int i) {
            return i < 0 ? std::string("none")
                         : layout.nodes[static_cast<size_t>(i)].object->transform().path();
        };
        EXPECT_EQ(node_path(layout.panel), c.top ? c.top : "none") << c.what;
        // Where two panels share a group, the backdrop lies under the first, Briefing, and not
        // between the two. Question's own backdrop is fully transparent, so when it is up alone
        // none is drawn.
        EXPECT_EQ(node_path(layout.backdrop_at), c.backdrop_under ? c.backdrop_under : "none")
            << c.what;
        // Objects that a panel hides stay in the layout with alpha 0; they are not left out, so
        // find() still gives a node for them.
        for (const char* p : c.not_drawn)
            EXPECT_EQ(layout.find(*find(e, p))->alpha, 0) << c.what << ": " << p;
        std::vector<std::string> got;
        // One frame per tap, gathered here because tap() clears the list each time. A tap that is
        // blocked adds nothing, so `want` can be shorter than `taps`: in the first case four taps
        // give three clicks, the one on Pause being held off by the panel.
        for (Vector2 at : c.taps)
            for (const std::string& clicked : tap(e, {at}))
                got.push_back(clicked);
        EXPECT_EQ(got, c.want) << c.what;
    }

    // The keyboard's focus goes round what a tap could reach: the panel's buttons and what lies
    // above it.
    platform::Engine e;
    ASSERT_EQ(load(e, kPanels), "");
    e.frame(0.02);
    std::vector<std::string> focused;
    // Four presses for three buttons: the fourth shows that the focus wraps back to Start. From
    // top to bottom they are Start at y 260, Yes at 480 and Notice at 660; the HUD's Pause, higher
    // than all of them at 60, is passed over.
    for (int i = 0; i < 4; ++i) {
        e.input().PressNextFrame(platform::KeyCode::Tab);
        e.frame(0.02);
        e.frame(0.02);
        focused.push_back(platform::UiTaps::of(e).focused()->gameObject().name());
    }
    EXPECT_EQ(focused, (std::vector<std::string>{"Start", "Yes", "Notice", "Start"}));
}

// An engine held in a static is torn down after every static the platform made on first use
// (they come to be later, so they go first). Its teardown must reach none of them: under the
// address sanitizer this process's exit is the check.
TEST(TapsLifetime, AnEngineHeldInAStaticIsTornDownSafelyAtExit) {
    // Built before load() and the frames below, so statics that those create on first use are
    // destroyed before it.
    static platform::Engine kept;
    ASSERT_EQ(load(kept, kMenu), "");
    kept.input().QueueTap({500, 300});
    // Running the frames works off the queued tap, so the engine has really used its UI state by
    // the time it is torn down.
    kept.frames(2);
    EXPECT_EQ(&platform::UiTaps::of(kept), &platform::UiTaps::of(kept)) << "one per engine";
}

}  // namespace
}  // namespace uitest

namespace uitest {
namespace {

// `at` is where the picture goes in the box and `uv` the part of it that is shown, in fractions. A
// 128x64 picture in a 100 square has scales 100 / 128 and 100 / 64. Fit takes the smaller: 100 by
// 50, with 25 left above and below. Fill takes the larger: 200 by 100, of which the middle 100 is
// shown, so uv starts at 0.25 and is 0.5 wide.
TEST(PlacePictureTest, APictureKeepsItsShapeFittedOrFillingItsBox) {
    using platform::AspectMode;
    const Rect square{0, 0, 100, 100};
    struct Case {
        const char* what;
        Rect box;
        int w, h;
        AspectMode mode;
        Rect at, uv;
    } cases[] = {
        {"a 2:1 thumbnail fitted in a square: bands above and below",
         square,
         128,
         64,
         AspectMode::Fit,
         {0, 25, 100, 50},
         {0, 0, 1, 1}},
        {"a tall one fitted: bands either side",
         square,
         50,
         100,
         AspectMode::Fit,
         {25, 0, 50, 100},
         {0, 0, 1, 1}},
        {"filling a square: its middle half across",
         square,
         128,
         64,
         AspectMode::Fill,
         {0, 0, 100, 100},
         {0.25f, 0, 0.5f, 1}},
        {"stretched: as the box says",
         square,
         128,
         64,
         AspectMode::Stretch,
         {0, 0, 100, 100},
         {0, 0, 1, 1}},
        {"of the box's own shape: as it is",
         {10, 20, 200, 100},
         128,
         64,
         AspectMode::Fit,
         {10, 20, 200, 100},
         {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        auto p = platform::PlacePicture(c.box, c.w, c.h, c.mode);
        ASSERT_TRUE(p) << c.what;
        expect_rect(p->box, c.at, c.what);
        // The tolerance of expect_rect is absolute, so on these fractions 0.01 amounts to one
        // hundredth of the picture's side.
        expect_rect(p->uv, c.uv, c.what);
    }
    // A picture with a zero side has no place: its box shows the image's colour.
    EXPECT_FALSE(platform::PlacePicture(square, 0, 64, AspectMode::Fit));
    // Both modes and both sides are tried, since either zero would leave the picture without a
    // shape to keep.
    EXPECT_FALSE(platform::PlacePicture(square, 64, 0, AspectMode::Fill));
}

}  // namespace
}  // namespace uitest
