// The on-screen controls show only while the player can use them, and an end panel stops the
// player's vehicle; driven through the real loop.

#include <gtest/gtest.h>

#include "gameplay/play_controls.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"
#include "platform/world/camera.h"
#include "platform/world/vehicle.h"

namespace gameplaytest {
namespace {

using platform::GameObject;

// Sets up a HUD, two panels, a car and two cameras around one PlayControls component, then changes
// one condition at a time and runs an engine frame to see the reaction. Hiding is read from the
// HUD's CanvasGroup and from hidden(), stopping from the vehicle's drivingEnabled. A change takes
// effect in the next frame, so each check follows a call to frame().
class PlayControlsTest : public ::testing::Test {
  public:
    void SetUp() override {
        hud = &engine.CreateObject("vehcanvas");
        hud->AddComponent<platform::Canvas>();
        pause = &make("pnPause", false);
        complete = &make("pnLevelComplete", false);
        car = &make("PoliceCar");
        body = car->AddComponent<platform::Rigidbody>();
        vehicle = car->AddComponent<platform::VehicleController>();
        follow = &make("vehcamera");
        follow->AddComponent<platform::Camera>();
        // Not entered in controls->cameras below, so switching it on puts a camera outside that
        // list into play.
        cutscene = &make("CutsceneCamera", false);
        cutscene->AddComponent<platform::Camera>();
        controls = make("PlayControls").AddComponent<game::PlayControls>();
        controls->controls = {hud};
        // Both panels hide the controls, but complete is also an end panel, which takes the
        // driving away as well.
        controls->panels = {pause, complete};
        controls->endPanels = {complete};
        controls->vehicles = {car};
        controls->cameras = {follow};
        // SetUp adds just a Canvas to the HUD; the tests expect a CanvasGroup there once this
        // frame has run.
        engine.frame(kDt);
    }
    GameObject& make(const char* name, bool active = true) {
        GameObject& o = engine.CreateObject(name);
        o.SetActive(active);
        return o;
    }
    // Looks the group up on each call and gives null while the HUD has none.
    const platform::CanvasGroup* group() const {
        return hud->GetComponent<platform::CanvasGroup>();
    }

    static constexpr double kDt = 0.02;
    platform::Engine engine;
    GameObject *hud, *pause, *complete, *car, *follow, *cutscene;
    platform::VehicleController* vehicle;
    platform::Rigidbody* body;
    game::PlayControls* controls;
};

TEST_F(PlayControlsTest, ControlsHideWhileThePlayerCannotUseThem) {
    const struct {
        const char* what;
        // Called with true to bring the condition about and false to undo it. The setters reach
        // the test through its base type, which is why the fixture's members are public: a derived
        // test may not use protected ones that way.
        void (*set)(PlayControlsTest&, bool);
    } cases[] = {
        {"a panel up", [](PlayControlsTest& t, bool on) { t.pause->SetActive(on); }},
        {"a cutscene camera switched on beside the follow camera",
         [](PlayControlsTest& t, bool on) { t.cutscene->SetActive(on); }},
        {"the car's driving disabled by the level",
         [](PlayControlsTest& t, bool on) { t.vehicle->drivingEnabled = !on; }},
        {"the car made kinematic by the level",
         [](PlayControlsTest& t, bool on) { t.body->isKinematic = on; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one scene, so these checks also show that the previous case was fully
        // undone.
        ASSERT_NE(group(), nullptr);
        EXPECT_FALSE(controls->hidden());
        EXPECT_EQ(group()->alpha, 1.0f);
        c.set(*this, true);
        engine.frame(kDt);
        EXPECT_TRUE(controls->hidden());
        EXPECT_EQ(group()->alpha, 0.0f);
        EXPECT_FALSE(group()->interactable);
        EXPECT_FALSE(group()->blocksRaycasts);
        EXPECT_TRUE(hud->activeSelf()) << "hidden, not switched off";
        c.set(*this, false);
        engine.frame(kDt);
        EXPECT_FALSE(controls->hidden());
        EXPECT_EQ(group()->alpha, 1.0f);
        EXPECT_TRUE(group()->interactable);
    }
}

TEST_F(PlayControlsTest, AnEndPanelStopsThePlayersVehicleForGood) {
    // Several frames without a panel come first, to show that driving is not taken away by itself.
    engine.frames(5, kDt);
    EXPECT_TRUE(vehicle->drivingEnabled);
    complete->SetActive(true);
    engine.frame(kDt);
    EXPECT_FALSE(vehicle->drivingEnabled);
    EXPECT_TRUE(controls->hidden());
    // A script releasing the car behind the panel does not give the player the wheel back.
    vehicle->drivingEnabled = true;
    engine.frame(kDt);
    // The panel is still up, so driving is taken away again in the very next frame.
    EXPECT_FALSE(vehicle->drivingEnabled);
}

}  // namespace
}  // namespace gameplaytest
