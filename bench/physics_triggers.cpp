// Trigger volumes: 300 box volumes (2 x 2 x 2) 5 units apart (a 20 x 15 grid), with 1, 32, 128
// and 512 box colliders (dynamic bodies without gravity) moving through them at 30 units per
// second along x. Cost per physics step including the enter / stay / leave dispatch, against
// Bullet alone on the same layout (ghost objects in a dynamics world, overlaps confirmed by the
// narrow phase's manifolds, which is Bullet's own trigger recipe).
//
// Movers run in lanes: nine per row of volumes (three heights by three depths, far enough apart
// that not even their broad-phase boxes touch), several movers a lane, evenly spaced. At the end of
// the grid a mover jumps back by the lane's length, so the spacing in a lane never changes and
// no two movers ever meet: every step costs the same in both worlds.
//
//   BM_Physics_Step     our Physics::physics_step: sync, Bullet step, write-back, pairs, events
//   BM_Engine_Frame     a whole engine frame (one fixed step plus the engine's own phases)
//   BM_BulletAlone      Bullet only

#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace {

using namespace platform;

constexpr int kCols = 20, kRows = 15;  // 300 volumes
constexpr float kSpacing = 5, kSpeed = 30, kDt = 0.02f;
constexpr float kMinX = -10, kMaxX = kCols * kSpacing + 5;

struct Counter : Component {
    static inline long events = 0;
    void OnTriggerEnter(Collider&) override { ++events; }
    void OnTriggerStay(Collider&) override { ++events; }
    void OnTriggerExit(Collider&) override { ++events; }
};

constexpr float kLane = kMaxX - kMinX;
constexpr int kLaneOffsets = 3;  // heights and depths within a row of volumes
constexpr float kLaneStep = 0.7f;
constexpr int kLanes = kRows * kLaneOffsets * kLaneOffsets;

// Sends its body back by a lane's length at the end of the grid.
struct Shuttle : Component {
    void FixedUpdate() override {
        Vector3 p = transform().position();
        if (p.x > kMaxX) transform().set_position({p.x - kLane, p.y, p.z});
    }
};

constexpr float kMoverSize = 0.5f;
// Lane i % kLanes; the movers of a lane are spread evenly along it.
Vector3 mover_start(int i, int movers) {
    int lane = i % kLanes, k = i / kLanes;
    int per_lane = (movers + kLanes - 1) / kLanes;
    int row = lane % kRows, off = lane / kRows;
    float y = float(off % kLaneOffsets - 1) * kLaneStep;
    float z = float(row) * kSpacing + float(off / kLaneOffsets - 1) * kLaneStep;
    float x = kMinX + std::fmod(float(k) * kLane / float(per_lane) + float(lane % 7) * 1.3f, kLane);
    return {x, y, z};
}

void build(Engine& e, int movers) {
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            GameObject& v = e.CreateObject("V");
            v.transform().set_position({float(c) * kSpacing, 0, float(r) * kSpacing});
            auto* b = v.AddComponent<BoxCollider>();
            b->isTrigger = true;
            b->size = {2, 2, 2};
            v.AddComponent<Counter>();
        }
    for (int i = 0; i < movers; ++i) {
        GameObject& m = e.CreateObject("M");
        m.transform().set_position(mover_start(i, movers));
        m.AddComponent<BoxCollider>()->size = {kMoverSize, kMoverSize, kMoverSize};
        auto* rb = m.AddComponent<Rigidbody>();
        rb->useGravity = false;
        rb->set_velocity({kSpeed, 0, 0});
        m.AddComponent<Shuttle>();
        m.AddComponent<Counter>();
    }
}

void BM_Physics_Step(benchmark::State& state) {
    Engine e;
    build(e, int(state.range(0)));
    e.frames(10);
    Physics& ph = physics(e);
    auto shuttles = e.FindObjectsOfType<Shuttle>();
    Counter::events = 0;
    for (auto _ : state) {
        for (auto* s : shuttles)
            s->FixedUpdate();
        ph.physics_step(kDt);
    }
    state.counters["events/step"] =
        benchmark::Counter(double(Counter::events) / double(state.iterations()));
}

void BM_Engine_Frame(benchmark::State& state) {
    Engine e;
    build(e, int(state.range(0)));
    e.frames(10);
    Counter::events = 0;
    for (auto _ : state)
        e.frame(kDt);
    state.counters["events/step"] =
        benchmark::Counter(double(Counter::events) / double(state.iterations()));
}

void BM_BulletAlone(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghost_cb;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghost_cb);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, 0));
    btBoxShape volume_shape(btVector3(1, 1, 1));
    btBoxShape mover_shape(btVector3(kMoverSize / 2, kMoverSize / 2, kMoverSize / 2));
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            auto g = std::make_unique<btPairCachingGhostObject>();
            g->setCollisionShape(&volume_shape);
            g->setWorldTransform(
                btTransform(btQuaternion::getIdentity(),
                            btVector3(float(c) * kSpacing, 0, float(r) * kSpacing)));
            g->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_STATIC_OBJECT);
            world.addCollisionObject(g.get(), btBroadphaseProxy::SensorTrigger,
                                     btBroadphaseProxy::AllFilter ^
                                         btBroadphaseProxy::StaticFilter ^
                                         btBroadphaseProxy::SensorTrigger);
            ghosts.push_back(std::move(g));
        }
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btVector3 inertia;
    mover_shape.calculateLocalInertia(1, inertia);
    const int movers = int(state.range(0));
    for (int i = 0; i < movers; ++i) {
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &mover_shape, inertia);
        auto b = std::make_unique<btRigidBody>(info);
        Vector3 p = mover_start(i, movers);
        b->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
        b->setLinearVelocity(btVector3(kSpeed, 0, 0));
        b->forceActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(b.get());
        bodies.push_back(std::move(b));
    }
    btManifoldArray manifolds;
    long overlaps = 0;
    auto step = [&] {
        for (auto& b : bodies) {
            btTransform t = b->getWorldTransform();
            if (float(t.getOrigin().x()) > kMaxX) {
                t.getOrigin().setX(t.getOrigin().x() - kLane);
                b->setWorldTransform(t);
                b->setInterpolationWorldTransform(t);
                world.updateSingleAabb(b.get());
            }
        }
        world.stepSimulation(kDt, 0, kDt);
        for (auto& g : ghosts) {
            btBroadphasePairArray& pairs = g->getOverlappingPairCache()->getOverlappingPairArray();
            for (int p = 0; p < pairs.size(); ++p) {
                manifolds.clear();
                btBroadphasePair* wp =
                    world.getPairCache()->findPair(pairs[p].m_pProxy0, pairs[p].m_pProxy1);
                if (wp && wp->m_algorithm) wp->m_algorithm->getAllContactManifolds(manifolds);
                bool touching = false;
                for (int m = 0; m < manifolds.size() && !touching; ++m)
                    for (int k = 0; k < manifolds[m]->getNumContacts(); ++k)
                        if (manifolds[m]->getContactPoint(k).getDistance() <= 0) touching = true;
                overlaps += touching;
            }
        }
    };
    for (int i = 0; i < 10; ++i)
        step();
    overlaps = 0;
    for (auto _ : state)
        step();
    state.counters["overlaps/step"] =
        benchmark::Counter(double(overlaps) / double(state.iterations()));
    // The layout's promise, checked after the timing: movers never touch one another.
    long mover_contacts = 0;
    for (int i = 0; i < 400; ++i) {
        step();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m) {
            btPersistentManifold* pm = dispatcher.getManifoldByIndexInternal(m);
            if (btRigidBody::upcast(pm->getBody0()) && btRigidBody::upcast(pm->getBody1()))
                mover_contacts += pm->getNumContacts();
        }
    }
    if (mover_contacts > 0) state.SkipWithError("movers touched one another");
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
    for (auto& g : ghosts)
        world.removeCollisionObject(g.get());
}

}  // namespace

BENCHMARK(BM_Physics_Step)->Arg(1)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_Frame)->Arg(1)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletAlone)->Arg(1)->Arg(32)->Arg(128)->Arg(512)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
