// The on-foot player: keys walk and turn the person, a stick or the drawn joystick walks where it
// points seen from the view, the look axes turn the view, and the character mover keeps walls
// and gravity; the camera stays behind and above, short of a wall.

#include <cmath>

#include "platform/world/animation.h"
#include "platform/world/third_person.h"
#include "world_fixture.h"

namespace worldtest {
namespace {

using platform::InputDevice;
using platform::KeyCode;
using platform::ThirdPersonController;
using platform::Vector3;

class ThirdPersonTest : public WorldTest {
  protected:
    void SetUp() override {
        ground();
        platform::GameObject& o = make("Officer", {0, 0.05f, 0});
        o.set_tag("Player");
        auto* cc = o.AddComponent<platform::CharacterController>();
        cc->center = {0, 0.9f, 0};
        cc->radius = 0.4f;
        cc->height = 1.8f;
        o.AddComponent<platform::Animation>()->clip = "idle";
        cam = &engine.CreateObject("Camera", &o);
        person = o.AddComponent<ThirdPersonController>();
        person->camera = cam;
        frames(1);
    }
    Vector3 pos() const { return person->transform().position(); }
    float heading() const {
        Vector3 f = person->transform().forward();
        return std::atan2(f.x, f.z) * platform::mathf::kRad2Deg;
    }
    const std::string& clip() const {
        return person->gameObject().GetComponent<platform::Animation>()->playingClip();
    }

    ThirdPersonController* person = nullptr;
    platform::GameObject* cam = nullptr;
};

TEST_F(ThirdPersonTest, KeysWalkForwardAndTurnThePersonWithTheViewBehind) {
    input().Hold(KeyCode::W);
    seconds(2);
    // Vertical rises over a third of a second: a little under 2.5 units a second for 2 s.
    EXPECT_GT(pos().z, 4.0f);
    EXPECT_LT(pos().z, 5.0f);
    EXPECT_NEAR(pos().x, 0, 1e-3f);
    EXPECT_NEAR(pos().y, 0, 0.1f) << "gravity holds it on the ground";
    EXPECT_EQ(clip(), "walk");

    input().Release(KeyCode::W);
    input().Hold(KeyCode::D);
    seconds(0.5);
    input().Release(KeyCode::D);
    seconds(1);
    EXPECT_GT(heading(), 40) << "D turned it right";
    EXPECT_NEAR(person->viewYaw(), heading(), 0.5f) << "the view turned with it";
    EXPECT_EQ(clip(), "idle");
    // The camera sits behind and above, looking at the person.
    Vector3 back = pos() - cam->transform().position();
    EXPECT_GT(cam->transform().position().y, pos().y + 1.5f);
    EXPECT_GT(Vector3::Dot(back.normalized(), person->transform().forward()), 0.8f);

    // Shift runs.
    const Vector3 before = pos();
    input().Hold(KeyCode::W);
    input().Hold(KeyCode::LeftShift);
    seconds(2);
    EXPECT_GT((pos() - before).magnitude(), 8.0f) << "walking would take it under 5";
}

TEST_F(ThirdPersonTest, AStickWalksWhereItPointsSeenFromTheViewAndTheLookTurnsTheView) {
    // The drawn joystick pushed right: the person turns to face the view's right and walks there.
    input().SetAxis("Horizontal", 1, InputDevice::Pointer);
    seconds(1);
    EXPECT_GT(pos().x, 2.0f);
    EXPECT_NEAR(pos().z, 0, 0.3f);
    EXPECT_NEAR(heading(), 90, 1);
    EXPECT_NEAR(person->viewYaw(), 0, 1e-3f) << "walking by stick leaves the view where it is";
    input().SetAxis("Horizontal", 0);

    // The look turns the view by 3 degrees a unit; "forward" is then the view's forward.
    input().SetAxis("Mouse X", 10);
    frames(3);
    input().SetAxis("Mouse X", 0);
    EXPECT_NEAR(person->viewYaw(), 90, 1e-3f);
    const Vector3 at = pos();
    input().Queue(platform::InputEvent::OfGamepad(platform::GamepadAxis::LeftY, 1));
    seconds(1);
    EXPECT_GT(pos().x - at.x, 2.0f) << "pushed up, towards where the view looks (+x)";
    EXPECT_NEAR(pos().z, at.z, 0.3f);
    // Tilting stays within its limits.
    input().SetAxis("Mouse Y", -100);
    frames(1);
    EXPECT_FLOAT_EQ(person->viewPitch(), person->maxPitch);
}

TEST_F(ThirdPersonTest, AWallStopsItAndDrawsTheCameraIn) {
    platform::GameObject& wall = make("Wall", {0, 1.5f, 3});
    wall.AddComponent<platform::BoxCollider>()->size = {10, 3, 0.5f};
    input().Hold(KeyCode::W);
    seconds(3);
    EXPECT_LT(pos().z, 2.75f - 0.35f) << "stopped by the wall's face";
    // Turned round to face away, the camera would be inside the wall: it is drawn in front.
    input().Release(KeyCode::W);
    person->transform().set_rotation(platform::Quaternion::Euler(0, 180, 0));
    input().SetAxis("Mouse X", 60);  // the view half way round, behind is +z
    frames(1);
    input().SetAxis("Mouse X", 0);
    frames(1);
    EXPECT_LT(cam->transform().position().z, 2.75f);
}

}  // namespace
}  // namespace worldtest
