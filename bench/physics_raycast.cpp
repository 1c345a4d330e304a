// Ray casts per second against 1,000 colliders (boxes, spheres and capsules on a 40 x 25 grid,
// 3 units apart, some of them trigger volumes that rays pass through), with our Physics::Raycast
// and with Bullet alone (rayTest on a collision world of the same shapes).

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace {

using namespace platform;

constexpr int kCols = 40, kRows = 25;  // 1,000 colliders
constexpr float kSpacing = 3;

// `dir` has unit length, so `length` is a distance in world units and `origin + dir * length` is
// the end point.
struct Ray {
    Vector3 origin, dir;
    float length;
};

// The seed is fixed, so both benchmarks cast the same rays in the same order and their hit rates
// can be compared.
std::vector<Ray> rays(int n) {
    std::mt19937 rng(7);
    // Collider centres span 0 to 117 in x and 0 to 72 in z. Origins span -5 to 125 and -5 to 80,
    // so some rays start outside the grid.
    std::uniform_real_distribution<float> x(-5, kCols * kSpacing + 5), z(-5, kRows * kSpacing + 5),
        a(-1, 1);
    std::vector<Ray> out;
    for (int i = 0; i < n; ++i) {
        if (i % 2) {  // downwards, like a ground probe
            // From y = 10, a length of 20 ends at y = -10, passing right through the layer of
            // colliders centred on y = 0.
            out.push_back({{x(rng), 10, z(rng)}, {0, -1, 0}, 20});
        } else {  // sideways across the field
            Vector3 d{a(rng), 0, a(rng)};
            // A direction this close to zero can't be normalized reliably, so the x axis stands in
            // for it.
            if (d.sqrMagnitude() < 1e-3f) d = {1, 0, 0};
            out.push_back({{x(rng), 0.2f, z(rng)}, d.normalized(), 40});
        }
    }
    return out;
}

void BM_Physics_Raycast(benchmark::State& state) {
    Engine e;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            GameObject& o = e.CreateObject("C");
            o.transform().set_position({float(c) * kSpacing, 0, float(r) * kSpacing});
            // Yaw is the collider's index modulo 90, in degrees; the Bullet world repeats it so
            // that the boxes are turned alike.
            o.transform().set_rotation(Quaternion::Euler(0, float((r * kCols + c) % 90), 0));
            switch ((r * kCols + c) % 4) {
                case 0:
                    o.AddComponent<BoxCollider>();
                    break;
                case 1:
                    o.AddComponent<SphereCollider>();
                    break;
                case 2:
                    o.AddComponent<CapsuleCollider>();
                    break;
                case 3:
                    o.AddComponent<BoxCollider>()->isTrigger = (c % 2 == 0);
                    break;
            }
        }
    // Run before the timed loop, so the cost of the first frames stays out of the figure.
    e.frames(2);
    Physics& ph = physics(e);
    auto list = rays(4096);
    size_t k = 0;
    long hits = 0;
    for (auto _ : state) {
        // The mask works as a modulo because the list holds 4096 rays, a power of two: k = 4096
        // reads entry 0 again. Change both numbers together.
        const Ray& ray = list[k++ & 4095];
        RaycastHit h;
        hits += ph.Raycast(ray.origin, ray.dir, ray.length, h);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
}

void BM_BulletAlone_Raycast(benchmark::State& state) {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &config);
    // Bullet takes half extents, so this is a 1 x 1 x 1 box. The capsule's height excludes its
    // caps: 1 plus two radii of 0.5 makes 2 overall.
    btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape sphere(0.5f);
    btCapsuleShape capsule(0.5f, 1.0f);
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            int i = r * kCols + c;
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(i % 4 == 1   ? static_cast<btCollisionShape*>(&sphere)
                                 : i % 4 == 2 ? static_cast<btCollisionShape*>(&capsule)
                                              : static_cast<btCollisionShape*>(&box));
            Quaternion q = Quaternion::Euler(0, float(i % 90), 0);
            o->setWorldTransform(
                btTransform(btQuaternion(q.x, q.y, q.z, q.w),
                            btVector3(float(c) * kSpacing, 0, float(r) * kSpacing)));
            bool trigger = i % 4 == 3 && c % 2 == 0;
            world.addCollisionObject(o.get(), trigger ? 2 : 1, -1);
            // The world keeps a raw pointer; moving the unique_ptr leaves the object at the same
            // address.
            objects.push_back(std::move(o));
        }
    world.updateAabbs();
    auto list = rays(4096);
    size_t k = 0;
    long hits = 0;
    for (auto _ : state) {
        const Ray& ray = list[k++ & 4095];
        btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        // Bullet wants two end points instead of a direction and a length.
        Vector3 t = ray.origin + ray.dir * ray.length;
        btVector3 to(t.x, t.y, t.z);
        // Built anew for each ray, since it stores the closest hit fraction so far and would
        // otherwise cut the next ray short.
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        cb.m_collisionFilterGroup = 1;
        cb.m_collisionFilterMask = 1;
        world.rayTest(from, to, cb);
        hits += cb.hasHit();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_rate"] = double(hits) / double(state.iterations());
    // `objects` is destroyed before `world`, whose destructor walks the objects still registered,
    // so they must leave first.
    for (auto& o : objects)
        world.removeCollisionObject(o.get());
}

}  // namespace

BENCHMARK(BM_Physics_Raycast);
BENCHMARK(BM_BulletAlone_Raycast);

BENCHMARK_MAIN();
