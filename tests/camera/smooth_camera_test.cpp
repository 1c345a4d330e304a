// The orbit camera: the shared instance, framing a model, the bindings, the three ways of
// approaching the goal, the stop test and the bumper on the way.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "camera/smooth_camera_advanced.h"
#include "platform/physics/physics.h"
#include "platform/world/camera.h"
#include "tests/camera/camera_fixture.h"

namespace cameratest {
namespace {

using game::MovementType;
using game::SmoothCameraAdvanced;
using platform::GameObject;
using platform::Quaternion;
using platform::Vector3;

// Builds orbit cameras ready for their first frame, and models of known height to point them at.
// camera_obj names the camera made last, so a test that makes several must destroy each before
// calling Orbit again.
class OrbitCameraTest : public EngineTest {
  protected:
    // A main camera carrying an orbit camera set up by `setup` before its created call.
    template <class F>
    SmoothCameraAdvanced* Orbit(GameObject* target, F setup, Vector3 at = {0, 10, 10}) {
        camera_obj = &make("Main Camera", at);
        camera_obj->set_tag("MainCamera");
        camera_obj->AddComponent<platform::Camera>();
        // While the object is inactive, adding the component does not yet run its created call.
        // That call comes with the later SetActive(true), when the target and the values from
        // setup are in place; without this step it would see only defaults.
        camera_obj->SetActive(false);
        auto* orbit = camera_obj->AddComponent<SmoothCameraAdvanced>();
        orbit->target = target;
        setup(*orbit);
        camera_obj->SetActive(true);
        return orbit;
    }
    // Instant movement is the default because it puts the camera on its goal within one frame,
    // which lets tests compare exact poses.
    SmoothCameraAdvanced* Orbit(GameObject* target, MovementType both = MovementType::Instant) {
        return Orbit(target, [&](SmoothCameraAdvanced& o) {
            o.translationType = both;
            o.rotationType = both;
        });
    }
    // A target whose model renderer (on the child "JNT_Root") is `h` units high.
    GameObject& Model(float h) {
        auto& model = make("Model");
        model.AddComponent<game::PropsObject>();
        // The renderer box is h high and its object sits at h / 2, so the model spans y from 0 to
        // h with its feet at the origin.
        auto& root = make("JNT_Root", {0, h / 2, 0}, &model);
        auto* r = root.AddComponent<platform::SkinnedMeshRenderer>();
        r->size = {0.5f, h, 0.5f};
        return model;
    }
    Vector3 cam_pos() { return camera_obj->transform().position(); }
    Quaternion cam_rot() { return camera_obj->transform().rotation(); }

    GameObject* camera_obj = nullptr;
};

TEST_F(OrbitCameraTest, SettlesBehindAndAboveTheTargetLookingAtIt) {
    auto& target = make("Target");
    Orbit(&target);
    frames(1);
    // The default height 1 and distance 3 place the goal at (0, 1, -3). Looking from there to the
    // origin gives the direction (0, -1, 3).
    ExpectNear(cam_pos(), {0, 1, -3});
    ExpectNear(camera_obj->transform().forward(), Vector3(0, -1, 3).normalized());
    EXPECT_TRUE(camera_obj->transform().IsChildOf(target.transform())) << "travels with it";
    // The target moves and turns: the camera keeps its place in the target's frame.
    target.transform().set_position({4, 0, 0});
    // Turned by 90 degrees the target faces +x, so 3 behind it is x = 4 - 3 = 1, with the height
    // of 1 unchanged.
    target.transform().set_rotation(Quaternion::Euler(0, 90, 0));
    frames(1);
    ExpectNear(cam_pos(), {1, 1, 0});
}

TEST_F(OrbitCameraTest, AtTheGoalNothingTurnsUntilTheGoalMoves) {
    auto& target = make("Target");
    auto* orbit = Orbit(&target);
    frames(2);
    const Quaternion settled = cam_rot();
    // The pan and the look-at offset move only the point looked at, not the goal position. A
    // camera already standing at its goal therefore keeps its rotation, even though that point has
    // moved up by 5.
    SmoothCameraAdvanced::set_PanY({2, 0, 2});
    orbit->lookAtOffset = {0, 3, 0};
    frames(3);
    EXPECT_EQ(cam_rot(), settled);
    // A new distance moves the goal, and the rotation then catches up with the earlier changes
    // too: the look-at height is offset 3 plus pan 2, which is 5.
    orbit->distance.set_Current(5);
    frames(1);
    ExpectNear(cam_pos(), {0, 1, -5});
    ExpectNear(camera_obj->transform().forward(),
               (Vector3(0, 5, 0) - Vector3(0, 1, -5)).normalized());
}

TEST_F(OrbitCameraTest, FocusFramesTheModelByItsHeight) {
    struct Case {
        float model;
        float height, distance;
    };
    // The height is the model's plus 0.5 and the distance the model's plus 1, both clamped. A
    // model of 12 asks for 12.5 and 13 and gets the limits 5 and 10; one of 0.2 asks for 0.7 and
    // gets the lower limit 1, while its 1.2 fits.
    for (const Case& c : {Case{1.8f, 2.3f, 2.8f}, Case{12, 5, 10}, Case{0.2f, 1, 1.2f}}) {
        auto& model = Model(c.model);
        Orbit(&model);
        EXPECT_EQ(SmoothCameraAdvanced::Target(), &model);
        ExpectNear(SmoothCameraAdvanced::LookAtOffset(), {0, c.model, 0}, 1e-4f);
        EXPECT_NEAR(SmoothCameraAdvanced::Height().Current(), c.height, 1e-5f) << c.model;
        EXPECT_NEAR(SmoothCameraAdvanced::Distance().Current(), c.distance, 1e-5f) << c.model;
        EXPECT_EQ(SmoothCameraAdvanced::PanX().Current(), 0);
        EXPECT_EQ(SmoothCameraAdvanced::PanY().Current(), 0);
        // Both objects are destroyed at once, since this loop runs no frame, and the next pass
        // needs the shared instance to be its own camera.
        engine.DestroyImmediate(camera_obj);
        engine.DestroyImmediate(&model);
    }
}

TEST_F(OrbitCameraTest, TargetWithoutModelIsFollowedWithValuesUnchanged) {
    auto& target = make("Target");
    auto& bare = make("Bare");
    bare.AddComponent<game::PropsObject>();  // no "JNT_Root" child
    auto* orbit = Orbit(&target);
    // 4 differs from the default height, so any framing done for the bare target would show up as
    // a change.
    orbit->height.set_Current(4);
    SmoothCameraAdvanced::FocusOn(&bare);
    EXPECT_EQ(SmoothCameraAdvanced::Target(), &bare);
    EXPECT_TRUE(camera_obj->transform().IsChildOf(bare.transform()));
    EXPECT_EQ(orbit->height.Current(), 4);
    EXPECT_EQ(orbit->lookAtOffset, Vector3{});
    // The ignore list follows the target: the old one is off it, the new one and the camera on.
    auto& ignores = SmoothCameraAdvanced::Bumper()->Ignores();
    auto has = [&](GameObject* o) {
        return std::count(ignores.begin(), ignores.end(), platform::Ref<GameObject>(o));
    };
    // The helper counts entries, so 1 also proves that neither the new target nor the camera was
    // listed twice.
    EXPECT_EQ(has(&target), 0);
    EXPECT_EQ(has(&bare), 1);
    EXPECT_EQ(has(camera_obj), 1);
}

TEST_F(OrbitCameraTest, ResetPositionLooksAtTheModelTopAndCentresThePan) {
    auto& model = Model(1.8f);
    auto* orbit = Orbit(&model);
    // Each value is moved off its framed state first, to separate what the reset restores from
    // what it leaves. The offset and the horizontal pan go back, while the vertical pan and the
    // distance stay.
    orbit->lookAtOffset = {1, 1, 1};
    orbit->panX.set_Current(0.7f);
    orbit->panY.set_Current(1.5f);
    orbit->distance.set_Current(6);
    SmoothCameraAdvanced::ResetPosition();
    ExpectNear(orbit->lookAtOffset, {0, 1.8f, 0});
    EXPECT_EQ(orbit->panX.Current(), 0);
    EXPECT_EQ(orbit->panY.Current(), 1.5f);
    EXPECT_EQ(orbit->distance.Current(), 6);
}

TEST_F(OrbitCameraTest, WheelLowersDistanceHeightAndPanYToTheirLowerLimits) {
    auto& target = make("Target");
    auto* orbit = Orbit(&target);
    // A component added in code starts with no bindings; without this call the wheel would change
    // nothing.
    orbit->Reset();  // the author's default bindings
    orbit->height.set_Current(5);
    orbit->panY.set_Current(2);
    // A positive wheel value lowers all three at once: in one frame the distance loses 0.4, the
    // height 0.2 and the vertical pan 0.1.
    input().SetAxis("Mouse ScrollWheel", 0.1f);
    frames(1);
    EXPECT_NEAR(orbit->distance.Current(), 2.6f, 1e-5f);
    EXPECT_NEAR(orbit->height.Current(), 4.8f, 1e-5f);
    EXPECT_NEAR(orbit->panY.Current(), 1.9f, 1e-5f);
    // The axis keeps its value from frame to frame. The height needs 3.8 / 0.2 = 19 more frames to
    // reach 1, the vertical pan also 19 and the distance 4, so after 30 each rests exactly on its
    // minimum.
    frames(30);
    EXPECT_EQ(orbit->distance.Current(), 1);
    EXPECT_EQ(orbit->height.Current(), 1);
    EXPECT_EQ(orbit->panY.Current(), 0);
}

TEST_F(OrbitCameraTest, RightArrowForOneSecondPansCameraAndLookAtTogether) {
    auto& target = make("Target");
    auto* orbit = Orbit(&target);
    orbit->Reset();
    frames(1);
    input().Hold(platform::KeyCode::RightArrow);
    // 50 frames of 0.02 s pan by 1 in total. The sum of many small steps carries rounding, hence
    // the tolerance here and the exact comparison once the limit holds the value.
    frames(50);
    EXPECT_NEAR(orbit->panX.Current(), 1, 1e-4f);
    frames(10);
    EXPECT_EQ(orbit->panX.Current(), 1) << "held at its limit";
    ExpectNear(cam_pos(), {1, 1, -3});
    // The direction is the same as without a pan, because the camera and the point it looks at
    // both moved by 1 along x.
    ExpectNear(camera_obj->transform().forward(), Vector3(0, -1, 3).normalized());
}

TEST_F(OrbitCameraTest, ApproachReachesTheGoalWhenFrameTimeTimesDampingExceedsOne) {
    for (MovementType type : {MovementType::LinearInterpolation,
                              MovementType::SphericalLinearInterpolation, MovementType::Instant}) {
        auto& target = make("Target");
        Orbit(&target, type);
        // Both factors are beyond 1, so the camera must land on the goal and not pass it. Instant
        // movement is included as the reference that uses no factor.
        frames(1, 0.25);  // t = 1.25, r = 2.5
        ExpectNear(cam_pos(), {0, 1, -3}, 1e-3f);
        ExpectNear(camera_obj->transform().forward(), Vector3(0, -1, 3).normalized(), 1e-3f);
        // The camera travels as a child of the target, so it is destroyed first, while camera_obj
        // still names a live object.
        engine.DestroyImmediate(camera_obj);
        engine.DestroyImmediate(&target);
    }
}

TEST_F(OrbitCameraTest, PartialStepsApproachByLinearAndSphericalInterpolation) {
    // From (0, 10, 10) to the goal (0, 1, -3) by t = 0.02 * 5 = 0.1.
    const Vector3 start{0, 10, 10}, goal{0, 1, -3};
    struct Case {
        MovementType type;
        Vector3 expected;
    };
    // The linear row expects (0, 9.1, 8.7): a tenth of the way from 10 to 1 in y and from 10 to -3
    // in z. The spherical row swings around the origin instead, and the tolerance is tight enough
    // to tell the two paths apart.
    const Case cases[] = {
        {MovementType::LinearInterpolation, Vector3::Lerp(start, goal, 0.1f)},
        {MovementType::SphericalLinearInterpolation, Vector3::Slerp(start, goal, 0.1f)},
    };
    for (const Case& c : cases) {
        auto& target = make("Target");
        Orbit(&target, c.type);
        const Quaternion before = cam_rot();
        frames(1);
        ExpectNear(cam_pos(), c.expected, 1e-3f);
        // Only the fact of turning is checked, not the amount, since the first step covers just
        // part of the way.
        EXPECT_GT(Quaternion::Angle(before, cam_rot()), 0.1f) << "turning has begun";
        engine.DestroyImmediate(camera_obj);
        engine.DestroyImmediate(&target);
    }
}

TEST_F(OrbitCameraTest, AtScaleZeroOnlyInstantMovementMoves) {
    // At scale 0 the frame time is 0 and so is the interpolation factor, which leaves both
    // interpolating types exactly at their starting pose. Instant movement does not depend on the
    // frame time and still jumps to the goal.
    engine.set_timeScale(0);
    for (MovementType type :
         {MovementType::LinearInterpolation, MovementType::SphericalLinearInterpolation}) {
        auto& target = make("Target");
        Orbit(&target, type);
        frames(5);
        ExpectNear(cam_pos(), {0, 10, 10});
        EXPECT_EQ(cam_rot(), Quaternion::identity());
        engine.DestroyImmediate(camera_obj);
        engine.DestroyImmediate(&target);
    }
    auto& target = make("Target");
    Orbit(&target, MovementType::Instant);
    frames(1);
    ExpectNear(cam_pos(), {0, 1, -3});
}

TEST_F(OrbitCameraTest, InfiniteFieldValuesNeverMakeTheCameraPoseNaN) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Each row reaches NaN by a different route if left unguarded: infinite damping times a frame
    // time of 0, or an infinite position whose direction is normalised. The two limited values use
    // the three-value constructor with infinite limits, because that stores infinity as given.
    const struct {
        const char* name;
        float scale;
        std::function<void(SmoothCameraAdvanced&)> set;
    } cases[] = {
        {"damping inf at scale 0", 0, [](auto& o) { o.damping = kInf; }},
        {"damping inf", 1, [](auto& o) { o.damping = kInf; }},
        {"damping -inf", 1, [](auto& o) { o.damping = -kInf; }},
        {"rotationDamping inf at scale 0", 0, [](auto& o) { o.rotationDamping = kInf; }},
        {"distance inf", 1, [](auto& o) { o.distance = game::LimitedFloat(kInf, -kInf, kInf); }},
        {"height -inf", 1, [](auto& o) { o.height = game::LimitedFloat(-kInf, -kInf, kInf); }},
        {"look-at offset inf", 1,
         [](auto& o) {
             o.lookAtOffset = {kInf, 0, 0};
         }},
        {"bumper height inf", 1, [](auto& o) { o.bumper.newCameraHeight = kInf; }},
        {"huge finite damping", 1, [](auto& o) { o.damping = 3e38f; }},
    };
    // The wall stands between the target and the goal, so that the bumper takes part and its
    // infinite height is really used.
    auto& wall = make("Wall", {0, 0, -2.5f});
    wall.AddComponent<platform::BoxCollider>()->size = {10, 10, 1};
    for (MovementType type : {MovementType::Instant, MovementType::LinearInterpolation,
                              MovementType::SphericalLinearInterpolation}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", movement " + std::to_string(int(type)));
            engine.set_timeScale(c.scale);
            auto& target = make("Target");
            Orbit(&target, [&](SmoothCameraAdvanced& o) {
                // The types are set first and the case's value after them, all before the created
                // call, so even the first frame works with the extreme value.
                o.translationType = o.rotationType = type;
                c.set(o);
            });
            frames(3);
            // All seven numbers of the pose are checked, and isfinite rejects infinities as well
            // as NaN.
            for (float v : {cam_pos().x, cam_pos().y, cam_pos().z, cam_rot().x, cam_rot().y,
                            cam_rot().z, cam_rot().w})
                EXPECT_TRUE(std::isfinite(v)) << v;
            engine.DestroyImmediate(camera_obj);
            engine.DestroyImmediate(&target);
        }
    }
}

TEST_F(OrbitCameraTest, LookAtPointOnTheCameraKeepsTheCurrentRotation) {
    auto& target = make("Target");
    auto* orbit = Orbit(&target);
    // With the camera on the point it should look at, the direction is the zero vector and defines
    // no rotation. The turn of 45 degrees set below gives a rotation that can be recognised as
    // kept.
    orbit->lookAtOffset = {0, 1, -3};  // the goal position itself
    const Quaternion turned = Quaternion::Euler(0, 45, 0);
    camera_obj->transform().set_rotation(turned);
    frames(1);
    ExpectNear(cam_pos(), {0, 1, -3});
    EXPECT_LT(Quaternion::Angle(cam_rot(), turned), 1e-3f);
}

TEST_F(OrbitCameraTest, BumperMovesTheCameraToTheWallBehindTheTarget) {
    auto& target = make("Target");
    auto& wall = make("Wall", {0, 0, -2.5f});
    // The wall is 1 deep around z -2.5, so its faces are at -2 and -3. The goal at z -3 lies
    // behind the near face, and the camera is brought forward to z -2.
    wall.AddComponent<platform::BoxCollider>()->size = {10, 10, 1};
    Orbit(&target);
    frames(1);
    // x and z of the wall's face, 1 above it blended by 0.02 * 5 towards the goal height 1.
    ExpectNear(cam_pos(), {0, 1, -2}, 1e-3f);
    // The direction is taken from the place the bumper chose, (0, 1, -2), and not from the
    // original goal.
    ExpectNear(camera_obj->transform().forward(), Vector3(0, -1, 2).normalized(), 1e-3f);
}

TEST_F(OrbitCameraTest, InstanceIsFoundAddedToTheMainCameraOrAbsent) {
    EXPECT_EQ(SmoothCameraAdvanced::Instance(), nullptr) << "neither orbit nor main camera";
    SmoothCameraAdvanced::FocusOn(&make("Target"));  // does nothing without an instance

    auto& cam = make("Main Camera");
    cam.set_tag("MainCamera");
    cam.AddComponent<platform::Camera>();
    // With no orbit camera present, asking for the instance adds one to the main camera, and
    // asking again returns the same one.
    SmoothCameraAdvanced* added = SmoothCameraAdvanced::Instance();
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(&added->gameObject(), &cam);
    EXPECT_TRUE(added->controls.empty()) << "created while running: no bindings";
    EXPECT_EQ(SmoothCameraAdvanced::Instance(), added);

    // Destroying the camera leaves the remembered instance dead, so the next call has to search.
    // It finds the orbit camera on an object that has neither the main camera tag nor a camera
    // component.
    engine.DestroyImmediate(&cam);
    auto& other = make("Other");
    auto* placed = other.AddComponent<SmoothCameraAdvanced>();
    EXPECT_EQ(SmoothCameraAdvanced::Instance(), placed) << "searched again after destruction";
}

// Each engine has its own shared instance: the first engine's handle names a slot that holds
// another camera in the second (an inactive one, which a search would not find).
TEST(OrbitCameraInstance, AnotherEnginesInstanceIsNeverTakenForThisEngines) {
    platform::Engine first;
    auto* mine = first.CreateObject("Cam").AddComponent<SmoothCameraAdvanced>();
    ASSERT_EQ(SmoothCameraAdvanced::Instance(), mine);
    {
        platform::Engine second;
        auto& off = second.CreateObject("Off");
        off.SetActive(false);
        auto* same_slot = off.AddComponent<SmoothCameraAdvanced>();
        // The test proves something only if both handles have the same index and generation; then
        // nothing but the engine tells them apart. Making the inactive camera first in its engine,
        // as with the first engine's own, is what lines them up.
        ASSERT_EQ(same_slot->id().index, mine->id().index) << "the fixture needs the same slot";
        ASSERT_EQ(same_slot->id().gen, mine->id().gen);
        auto* live = second.CreateObject("On").AddComponent<SmoothCameraAdvanced>();
        EXPECT_EQ(SmoothCameraAdvanced::Instance(), live);
    }
    // Once the second engine is gone, the first engine's instance must be returned again, unharmed
    // by the lookup made in between.
    EXPECT_EQ(SmoothCameraAdvanced::Instance(), mine);
}

TEST_F(OrbitCameraTest, NoTargetStillAppliesTheBindings) {
    auto* orbit = Orbit(nullptr);
    orbit->Reset();
    input().SetAxis("Mouse ScrollWheel", 0.1f);
    frames(1);
    EXPECT_NEAR(orbit->distance.Current(), 2.6f, 1e-5f);
    // The wheel still lowers the distance from 3 to 2.6, but without a target there is no goal, so
    // the camera stays where it was made.
    ExpectNear(cam_pos(), {0, 10, 10});
}

TEST(OrbitCameraDefaults, AuthorDefaultsAndBindings) {
    // The component is made on its own, without an engine, so neither its defaults nor Reset may
    // rely on one.
    SmoothCameraAdvanced o;
    EXPECT_TRUE(o.controls.empty());
    EXPECT_EQ(o.distance.Current(), 3);
    EXPECT_EQ(o.distance.Min(), 1);
    EXPECT_EQ(o.distance.Max(), 10);
    EXPECT_EQ(o.height.Max(), 5);
    EXPECT_EQ(o.panX.Min(), -1);
    EXPECT_EQ(o.panY.Max(), 2);
    EXPECT_EQ(o.rotationType, MovementType::SphericalLinearInterpolation);
    o.Reset();
    // The test stops here if the count is wrong, because the lines below index up to element 4.
    ASSERT_EQ(o.controls.size(), 5u);
    EXPECT_EQ(o.controls[0].Target(), game::TargetEnum::Distance);
    EXPECT_EQ(o.controls[0].StepSize(), 2);
    EXPECT_EQ(o.controls[2].Target(), game::TargetEnum::PanY);
    EXPECT_EQ(o.controls[3].KeyCode(), platform::KeyCode::LeftArrow);
    EXPECT_EQ(o.controls[3].StepSize(), -1);
    EXPECT_EQ(o.controls[4].KeyCode(), platform::KeyCode::RightArrow);
}

}  // namespace
}  // namespace cameratest
