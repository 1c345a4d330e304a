// The camera bumper: the ray test behind the target, the trigger volume with its ignore list,
// and the position handed back to the camera.

#include <gtest/gtest.h>

#include <string>

#include "camera/camera_bumper.h"
#include "platform/physics/physics.h"
#include "tests/camera/camera_fixture.h"

namespace cameratest {
namespace {

using game::CameraBumper;
using game::ColliderEnumType;
using game::CollisionType;
using game::DetectionTrigger;
using platform::BoxCollider;
using platform::GameObject;
using platform::Vector3;

class BumperTest : public EngineTest {
  protected:
    // A wall across the z axis whose near face is `distance` behind the origin.
    GameObject& Wall(float distance) {
        auto& wall = make("Wall", {0, 0, -distance - 0.5f});
        wall.AddComponent<BoxCollider>()->size = {10, 10, 1};
        return wall;
    }
    GameObject& Mover(const std::string& name, Vector3 at, float size = 0.4f) {
        auto& o = make(name, at);
        o.AddComponent<platform::Rigidbody>()->isKinematic = true;
        o.AddComponent<BoxCollider>()->size = {size, size, size};
        return o;
    }

    const Vector3 wanted{0.5f, 4, -3};
};

TEST_F(BumperTest, NoneAlwaysReturnsTheWantedPosition) {
    auto& target = make("Target");
    Wall(1);
    CameraBumper b;
    b.collisionType = CollisionType::None;
    EXPECT_EQ(b.UpdatePosition(target, nullptr, wanted, 0.3f), wanted);
}

TEST_F(BumperTest, RayStrikingAWallWithinReach) {
    struct Case {
        float wall;
        float t;
        bool blocked;
        float y;
    };
    const Case cases[] = {
        {2, 0, true, 1},        // struck point's y (0) plus the default height 1
        {2, 0.5f, true, 2.5f},  // half way to the wanted height
        {2, 1, true, 4},        // the wanted height
        {2, 3, true, 4},        // blend clamped at 1
        {3, 0, false, 0},       // beyond the 2.5 ray
    };
    for (const Case& c : cases) {
        auto& target = make("Target");
        auto& wall = Wall(c.wall);
        CameraBumper b;
        Vector3 got = b.UpdatePosition(target, nullptr, wanted, c.t);
        if (c.blocked) {
            ExpectNear(got, {0, c.y, -c.wall}, 1e-3f,
                       "wall " + std::to_string(c.wall) + " t " + std::to_string(c.t));
            EXPECT_EQ(b.hit().gameObject.get(), &wall);
        } else {
            EXPECT_EQ(got, wanted) << "wall at " << c.wall;
        }
        engine.DestroyImmediate(&wall);
        engine.DestroyImmediate(&target);
    }
}

TEST_F(BumperTest, RayFollowsTheTargetsPoseAndOffset) {
    // Turned to face -x: backwards is +x. The offset is in the target's frame: 1 up.
    auto& target = make("Target", {5, 0, 0});
    target.transform().set_rotation(platform::Quaternion::Euler(0, -90, 0));
    auto& wall = make("Wall", {7.5f, 0, 0});
    wall.AddComponent<BoxCollider>()->size = {1, 1.5f, 10};  // spans y -0.75..0.75
    CameraBumper b;
    b.offset = {0, 0.5f, 0};
    ExpectNear(b.UpdatePosition(target, nullptr, wanted, 0), {7, 1.5f, 0}, 1e-3f);
    b.offset = {0, 1, 0};  // the ray now passes over the wall
    EXPECT_EQ(b.UpdatePosition(target, nullptr, wanted, 0), wanted);
}

TEST_F(BumperTest, RayStrikingOnlyTheTargetIsNoObstruction) {
    // The target's body has a collider behind its pivot (a backpack on a child): the ray
    // strikes it, and the struck object is the body's object, the target itself.
    auto& target = make("Target");
    target.AddComponent<platform::Rigidbody>()->isKinematic = true;
    auto& pack = make("Backpack", {0, 0, -1}, &target);
    pack.AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    CameraBumper b;
    EXPECT_EQ(b.UpdatePosition(target, nullptr, wanted, 0), wanted);
    EXPECT_EQ(b.hit().gameObject.get(), &target) << "the ray did strike the target";
    // Another object's collider at the same place does block.
    target.transform().set_position({20, 0, 0});
    auto& other = make("Other");
    auto& post = make("Post", {0, 0, -1});
    post.AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    ExpectNear(b.UpdatePosition(other, nullptr, wanted, 0), {0, 1, -0.75f}, 1e-3f);
}

TEST_F(BumperTest, VolumeIsTrippedOnlyByAnObjectNotIgnored) {
    auto& target = make("Target");
    target.AddComponent<platform::CharacterController>()->radius = 0.6f;
    auto& camera = Mover("Camera", {0, 0, -1.1f}, 0.2f);
    CameraBumper b;
    b.collisionType = CollisionType::Collider;
    b.Ignores().push_back(&camera);
    b.Ignores().push_back(&target);

    EXPECT_EQ(b.UpdatePosition(target, &camera, wanted, 0), wanted);
    GameObject* volume = b.Bumper();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->name(), "Bumper");
    ExpectNear(volume->transform().position(), {0, 0, -1});
    frames(2);
    EXPECT_EQ(b.DetectionTrigger()->Colliders().size(), 2u) << "camera and target are inside";
    EXPECT_EQ(b.UpdatePosition(target, &camera, wanted, 0), wanted);

    auto& crate = Mover("Crate", {0.2f, 0, -1.3f});
    frames(1);
    EXPECT_TRUE(log().contains(std::to_string(crate.id().index) + " Crate"));
    // In front of the obstruction: the volume's point nearest the target, raised as for a ray.
    ExpectNear(b.UpdatePosition(target, &camera, wanted, 0), {0, 1, -0.5f}, 1e-3f);
    ExpectNear(b.UpdatePosition(target, &camera, wanted, 1), {0, 4, -0.5f}, 1e-3f);

    crate.transform().set_position({0, 0, -10});
    frames(1);
    EXPECT_EQ(b.UpdatePosition(target, &camera, wanted, 0), wanted) << "the crate left";
}

TEST_F(BumperTest, VolumeSeesAStaticWallBehindTheTarget) {
    auto& target = make("Target");
    CameraBumper b;
    b.collisionType = CollisionType::Collider;
    b.Ignores().push_back(&target);
    EXPECT_EQ(b.UpdatePosition(target, nullptr, wanted, 0), wanted);
    frames(1);
    EXPECT_EQ(b.UpdatePosition(target, nullptr, wanted, 0), wanted) << "nothing behind yet";
    auto& wall = Wall(1.2f);  // no body: a static collider
    frames(1);
    EXPECT_TRUE(log().contains(std::to_string(wall.id().index) + " Wall"));
    ExpectNear(b.UpdatePosition(target, nullptr, wanted, 0), {0, 1, -0.5f}, 1e-3f);
    auto* body = b.Bumper()->GetComponent<platform::Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->isKinematic);
}

TEST_F(BumperTest, ObjectThatVanishesInsideNoLongerTrips) {
    auto& target = make("Target");
    CameraBumper b;
    b.collisionType = CollisionType::Collider;
    b.UpdatePosition(target, nullptr, wanted, 0);
    auto& crate = Mover("Crate", {0, 0, -1});
    auto& box = Mover("Box", {0, 0, -1.2f});
    frames(1);
    EXPECT_TRUE(b.IsBumperHit(target, nullptr));
    crate.SetActive(false);
    engine.Destroy(&box);
    frames(1);
    EXPECT_FALSE(b.IsBumperHit(target, nullptr));
}

TEST_F(BumperTest, VolumeTakesTheConfiguredShape) {
    struct Case {
        ColliderEnumType type;
        platform::Collider::Shape shape;
    };
    const Case cases[] = {
        {ColliderEnumType::Box, platform::Collider::Shape::Box},
        {ColliderEnumType::Capsule, platform::Collider::Shape::Capsule},
        {ColliderEnumType::Sphere, platform::Collider::Shape::Sphere},
        {ColliderEnumType::Wheel, platform::Collider::Shape::Wheel},
        {ColliderEnumType::Mesh, platform::Collider::Shape::Mesh},
    };
    for (const Case& c : cases) {
        auto& o = make("Volume");
        o.SetActive(false);  // so the shape can be set before the created call
        o.AddComponent<DetectionTrigger>()->colliderType = c.type;
        o.SetActive(true);
        auto colliders = o.GetComponents<platform::Collider>();
        ASSERT_EQ(colliders.size(), 1u);
        EXPECT_EQ(colliders[0]->shape(), c.shape);
        EXPECT_TRUE(colliders[0]->isTrigger);
        engine.DestroyImmediate(&o);
    }
    // A collider of the kind already there is taken, not doubled.
    auto& o = make("Existing");
    o.SetActive(false);
    auto* box = o.AddComponent<BoxCollider>();
    o.AddComponent<DetectionTrigger>()->colliderType = ColliderEnumType::Box;
    o.SetActive(true);
    EXPECT_EQ(o.GetComponents<platform::Collider>().size(), 1u);
    EXPECT_TRUE(box->isTrigger);
}

TEST_F(BumperTest, ShapeOutOfRangeLeavesNoColliderAndNeverTrips) {
    auto& o = make("Volume", {0, 0, -1});
    o.SetActive(false);
    auto* d = o.AddComponent<DetectionTrigger>();
    d->colliderType = static_cast<ColliderEnumType>(7);
    o.SetActive(true);
    EXPECT_EQ(log().count("Trigger Item Has No Collider"), 1);
    EXPECT_TRUE(o.GetComponents<platform::Collider>().empty());
    Mover("Crate", {0, 0, -1});
    frames(2);
    EXPECT_FALSE(d->IsTripped());
}

TEST_F(BumperTest, RepeatedEnterKeepsOneEntryAndTheFirstLeaveRemovesIt) {
    auto& o = make("Volume");
    auto* d = o.AddComponent<DetectionTrigger>();
    auto& crate = Mover("Crate", {0, 0, 0});
    auto* collider = crate.GetComponent<platform::Collider>();
    d->OnTriggerEnter(*collider);
    d->OnTriggerEnter(*collider);
    EXPECT_EQ(d->Colliders().size(), 1u);
    d->OnTriggerExit(*collider);
    EXPECT_TRUE(d->Colliders().empty());
    EXPECT_FALSE(d->IsTripped());
}

}  // namespace
}  // namespace cameratest
