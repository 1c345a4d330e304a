// What a frame draws, built from the scene without GL: renderers through the main camera,
// batched by mesh and texture, named meshes as their parts, the level of detail picked without
// touching any field, the physics debug view's shapes and colours, and the scene left as it was.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh_library.h"
#include "platform/render/render.h"
#include "platform/scene_io/scene_file.h"
#include "platform/window/draw_list.h"
#include "platform/window/frame_clock.h"
#include "platform/window/stock_meshes.h"
#include "platform/world/camera.h"
#include "platform/world/screen_fader.h"

namespace {

using platform::GameObject;
using platform::MeshRenderer;
using platform::StockMesh;
using platform::Vector3;
using platform::window::Batch;
using platform::window::DrawList;
using platform::window::DrawListBuilder;
using platform::window::DrawOptions;
using platform::window::Mat4;
using platform::window::Pass;

class DrawListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto problems = meshes.LoadText(R"({"meshes": {"two_tone": {"parts": [
            {"shape": "Cube", "center": [0, -0.25, 0], "size": [1, 0.5, 1]},
            {"shape": "Sphere", "center": [0, 0.25, 0], "size": [0.5, 0.5, 0.5],
             "color": [1, 0, 0, 1]}]}}})",
                                        "test");
        ASSERT_TRUE(problems.empty());
        GameObject& cam = engine.CreateObject("Main Camera");
        cam.set_tag(platform::Camera::kMainCameraTag);
        cam.AddComponent<platform::Camera>();
        cam.transform().set_position({0, 0, -10});
    }
    MeshRenderer* renderer(const char* name, Vector3 at, const std::string& mesh = "",
                           platform::Material* mat = nullptr) {
        GameObject& o = engine.CreateObject(name);
        o.transform().set_position(at);
        auto* r = o.AddComponent<MeshRenderer>();
        r->mesh = mesh;
        r->sharedMaterial = mat;
        return r;
    }
    platform::Material* material(const char* name, platform::Color c, std::string texture = "") {
        auto* m = engine.CreateObject(name).AddComponent<platform::Material>();
        m->color = c;
        m->texture = std::move(texture);
        return m;
    }
    DrawList build(bool colliders = false) {
        DrawList list;
        DrawOptions o;
        o.debug_colliders = colliders;
        builder.Build(engine, o, list);
        return list;
    }
    static const Batch* find(const DrawList& l, StockMesh mesh, Pass pass, int texture = -1) {
        for (const Batch& b : l.batches)
            if (b.mesh == mesh && b.pass == pass && b.texture == texture && !b.instances.empty())
                return &b;
        return nullptr;
    }

    platform::Engine engine;
    platform::MeshLibrary meshes;
    DrawListBuilder builder{meshes};
};

TEST_F(DrawListTest, ActiveEnabledRenderersBatchByMeshAndTexture) {
    auto* grey = material("Grey", {0.5f, 0.5f, 0.5f, 1});
    auto* water = material("Water", {0.2f, 0.4f, 0.7f, 1}, "canal_water");
    water->set_mainTextureOffset({0, 0.25f});
    renderer("A", {0, 0, 0}, "", grey);
    renderer("B", {2, 0, 0}, "Cube", grey);
    renderer("C", {4, 0, 0}, "Cube", water);
    renderer("Ball", {0, 2, 0}, "Sphere");
    renderer("Off", {0, 4, 0})->set_enabled(false);
    renderer("Hidden", {0, 6, 0})->gameObject().SetActive(false);
    renderer("Glass", {-2, 0, 0}, "Quad", material("Glass", {1, 1, 1, 0.5f}));

    DrawList l = build();
    ASSERT_TRUE(l.has_camera);
    EXPECT_EQ(l.renderers, 5u);
    ASSERT_NE(find(l, StockMesh::Cube, Pass::Opaque), nullptr);
    EXPECT_EQ(find(l, StockMesh::Cube, Pass::Opaque)->instances.size(), 2u);  // A and B
    const Batch* textured = find(l, StockMesh::Cube, Pass::Opaque, 0);
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(l.textures.at(0), "canal_water");
    EXPECT_FLOAT_EQ(textured->instances[0].uv[1], 0.25f);
    EXPECT_FLOAT_EQ(textured->instances[0].color[2], 0.7f);
    EXPECT_EQ(find(l, StockMesh::Sphere, Pass::Opaque)->instances.size(), 1u);
    EXPECT_NE(find(l, StockMesh::Quad, Pass::Transparent), nullptr);
    EXPECT_EQ(l.instance_count(), 5u);

    // The next frame reuses the batches: nothing is counted twice.
    DrawList again;
    builder.Build(engine, {}, again);
    builder.Build(engine, {}, again);
    EXPECT_EQ(again.instance_count(), 5u);
}

TEST_F(DrawListTest, NamedMeshDrawsItsPartsAndAnUnknownNameAPlainBox) {
    auto* r = renderer("Figure", {1, 0, 0}, "two_tone", material("Blue", {0, 0, 1, 1}));
    r->size = {2, 4, 2};
    renderer("Typo", {0, 0, 0}, "no_such_mesh");
    DrawList l = build();
    const Batch* cubes = find(l, StockMesh::Cube, Pass::Opaque);
    const Batch* spheres = find(l, StockMesh::Sphere, Pass::Opaque);
    ASSERT_NE(cubes, nullptr);
    ASSERT_NE(spheres, nullptr);
    ASSERT_EQ(cubes->instances.size(), 2u);  // the figure's lower part and the typo's box
    // The part without a colour takes the material's; the coloured part keeps its own.
    EXPECT_FLOAT_EQ(cubes->instances[0].color[2], 1);
    EXPECT_FLOAT_EQ(spheres->instances[0].color[0], 1);
    // The sphere sits in the upper quarter of the renderer's box: world y = 0.25 * 4.
    Vector3 c = spheres->instances[0].model.TransformPoint({0, 0, 0});
    EXPECT_NEAR(c.x, 1, 1e-5f);
    EXPECT_NEAR(c.y, 1, 1e-5f);
    Vector3 top = spheres->instances[0].model.TransformPoint({0, 0.5f, 0});
    EXPECT_NEAR(top.y - c.y, 1, 1e-5f);  // half of 0.5 * 4
}

TEST_F(DrawListTest, LevelOfDetailIsPickedByScreenSizeWithoutTouchingRenderers) {
    auto* near_model = renderer("Near", {0, 0, 0});
    auto* far_model = renderer("Far", {0, 0, 0}, "Sphere");
    auto* lod = engine.CreateObject("Model").AddComponent<platform::LODGroup>();
    lod->lods.resize(2);
    lod->lods[0].screenRelativeTransitionHeight = 0.1f;
    lod->lods[0].renderers = {near_model};
    lod->lods[1].screenRelativeTransitionHeight = 0.01f;
    lod->lods[1].renderers = {far_model};

    // At 10 units a unit box fills about 15% of the view's height: the first level.
    DrawList l = build();
    EXPECT_NE(find(l, StockMesh::Cube, Pass::Opaque), nullptr);
    EXPECT_EQ(find(l, StockMesh::Sphere, Pass::Opaque), nullptr);
    // Far away: the second level; farther than its threshold the last level stays.
    // (300 units: past the last threshold, still short of where the fog hides everything.)
    for (float z : {-40.0f, -300.0f}) {
        engine.Find("Main Camera")->transform().set_position({0, 0, z});
        l = build();
        EXPECT_EQ(find(l, StockMesh::Cube, Pass::Opaque), nullptr) << z;
        EXPECT_NE(find(l, StockMesh::Sphere, Pass::Opaque), nullptr) << z;
    }
    EXPECT_TRUE(near_model->enabled());
    EXPECT_TRUE(far_model->enabled());
}

// Round shapes take fewer sides the smaller they look; the level belongs to the batch, so the
// renderers' fields stay as they are. Shapes short of the fog, and mirrored models (their
// triangles turn round on screen, and culling must know), get batches of their own.
TEST_F(DrawListTest, BatchesSplitByDetailOnScreenFogAndMirroring) {
    // The camera at z = -10 with a 60 degree view: a unit shape at depth d spans 1 / (1.155 d)
    // of the view's height. Off to the side the depth counts, not the distance (the projection
    // stretches shapes towards the edges).
    struct Case {
        const char* mesh;
        float distance, size;
        int detail;
        float side = 0;
    } cases[] = {
        {"Sphere", 5, 1, 0},    {"Sphere", 20, 1, 1},     {"Sphere", 100, 1, 2},
        {"Capsule", 100, 5, 1}, {"Cylinder", 40, 1, 2},   {"Cylinder", 0.2f, 1, 0},
        {"Cube", 100, 1, 0},    {"Sphere", 10, 1, 0, 10},
    };
    for (const Case& c : cases) {
        MeshRenderer* r = renderer("Shape", {c.side, 0, c.distance - 10}, c.mesh);
        r->size = {c.size, c.size, c.size};
        DrawList l = build();
        ASSERT_EQ(l.instance_count(), 1u) << c.mesh << " at " << c.distance;
        for (const Batch& b : l.batches) {
            if (!b.instances.empty()) {
                EXPECT_EQ(b.detail, c.detail) << c.mesh << " at " << c.distance;
            }
        }
        EXPECT_EQ(r->size, (Vector3{c.size, c.size, c.size}));
        r->gameObject().SetActive(false);
    }

    // Fog starts at 140 units (35% of the 400 where it hides everything): a batch wholly short
    // of it is drawn without it, whatever reaches past it is fogged.
    struct FogCase {
        float z, size;
        bool fogged;
    } fog_cases[] = {{50, 1, false}, {125, 1, false}, {125, 40, true}, {300, 1, true}};
    for (const FogCase& c : fog_cases) {
        MeshRenderer* r = renderer("Shape", {0, 0, c.z}, "Cube");
        r->size = {c.size, c.size, c.size};
        DrawList l = build();
        for (const Batch& b : l.batches) {
            if (!b.instances.empty()) {
                EXPECT_EQ(b.fogged, c.fogged) << "at " << c.z << ", size " << c.size;
            }
        }
        r->gameObject().SetActive(false);
    }

    renderer("Plain", {0, 0, 0}, "Cube");
    renderer("Mirrored", {2, 0, 0}, "Cube")->gameObject().transform().set_localScale({-1, 1, 1});
    DrawList l = build();
    int plain = 0, mirrored = 0;
    for (const Batch& b : l.batches)
        (b.mirrored ? mirrored : plain) += static_cast<int>(b.instances.size());
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(mirrored, 1);
}

TEST_F(DrawListTest, DebugViewDrawsCollidersByKindAndTriggersSeeThrough) {
    GameObject& ground = engine.CreateObject("Ground");
    ground.AddComponent<platform::BoxCollider>()->size = {20, 1, 20};
    GameObject& zone = engine.CreateObject("Zone");
    auto* trigger = zone.AddComponent<platform::SphereCollider>();
    trigger->isTrigger = true;
    zone.transform().set_localScale({1, 3, 1});
    GameObject& car = engine.CreateObject("Car");
    car.AddComponent<platform::Rigidbody>();
    car.AddComponent<platform::CapsuleCollider>()->direction = 2;

    EXPECT_EQ(build(false).instance_count(), 0u);
    DrawList l = build(true);
    const Batch* box = find(l, StockMesh::Cube, Pass::Wire);
    const Batch* sphere = find(l, StockMesh::Sphere, Pass::Transparent);
    const Batch* capsule = find(l, StockMesh::Capsule, Pass::Wire);
    ASSERT_TRUE(box && sphere && capsule);
    EXPECT_LT(sphere->instances[0].color[3], 1);  // triggers see-through
    EXPECT_EQ(box->instances[0].color[3], 1);
    EXPECT_NE(box->instances[0].color, capsule->instances[0].color);  // static vs moving body
    // The sphere takes the largest scale axis, as the physics does.
    Vector3 edge = sphere->instances[0].model.TransformPoint({0.5f, 0, 0});
    EXPECT_NEAR(edge.x, 1.5f, 1e-5f);
    // The capsule lies along z: its long axis is 2 units (height 2), its width 1.
    Vector3 end = capsule->instances[0].model.TransformPoint({0, 0.5f, 0});
    EXPECT_NEAR(std::fabs(end.z), 1, 1e-5f);
}

TEST_F(DrawListTest, BuildingLeavesTheSceneAsItWas) {
    renderer("Box", {0, 0, 0}, "two_tone", material("M", {1, 1, 0, 1}));
    engine.CreateObject("Fader").AddComponent<platform::ScreenFader>()->startOpacity = 1;
    engine.CreateObject("Volume").AddComponent<platform::BoxCollider>()->isTrigger = true;
    auto before = platform::dump_scene(engine).dump();
    build(true);
    build(false);
    EXPECT_EQ(platform::dump_scene(engine).dump(), before);
}

TEST_F(DrawListTest, ShapesWhollyOutsideTheViewAreLeftOut) {
    // The camera stands at z = -10 looking along +z: at z = 0 the view is 10.26 to either side.
    struct Case {
        const char* what;
        Vector3 at, size;
        bool drawn;
    } cases[] = {
        {"ahead", {0, 0, 0}, {1, 1, 1}, true},
        {"behind the camera", {0, 0, -20}, {1, 1, 1}, false},
        {"off to the side", {40, 0, 0}, {1, 1, 1}, false},
        {"off to the side, long enough to reach in", {40, 0, 0}, {62, 1, 1}, true},
        {"its centre out of view, its side in", {10.6f, 0, 0}, {1, 1, 1}, true},
        {"beyond the far plane", {0, 0, 2000}, {1, 1, 1}, false},
        // The fog hides everything from 400 units on (the camera's far plane is at 1000).
        {"wholly in the fog", {0, 0, 392}, {1, 1, 1}, false},
        {"in the fog, its near side out", {0, 0, 385}, {20, 20, 20}, true},
    };
    for (const Case& c : cases) {
        MeshRenderer* r = renderer(c.what, c.at, "Sphere");
        r->size = c.size;
        DrawList l = build();
        EXPECT_EQ(l.renderers, c.drawn ? 1u : 0u) << c.what;
        EXPECT_EQ(l.instance_count(), c.drawn ? 1u : 0u) << c.what;
        r->gameObject().SetActive(false);
    }
    // A named mesh is counted once, and drawn when any of its parts is in view.
    renderer("Half in", {10.6f, 0, 0}, "two_tone");
    DrawList l = build();
    EXPECT_EQ(l.renderers, 1u);
    EXPECT_EQ(l.instance_count(), 2u);
}

TEST_F(DrawListTest, OpaqueShapesComeNearestFirstAndSeeThroughOnesInSceneOrder) {
    auto* glass = material("Glass", {1, 1, 1, 0.5f});
    for (float z : {30.0f, 5.0f, 15.0f, 5.0f}) {
        renderer("Box", {0, 0, z});
        renderer("Pane", {0, 0, z}, "Cube", glass);
    }
    DrawList l = build();
    auto depths = [](const Batch* b) {
        std::vector<float> z;
        for (const auto& i : b->instances)
            z.push_back(i.model.m[14]);
        return z;
    };
    ASSERT_NE(find(l, StockMesh::Cube, Pass::Opaque), nullptr);
    EXPECT_EQ(depths(find(l, StockMesh::Cube, Pass::Opaque)), (std::vector<float>{5, 5, 15, 30}));
    EXPECT_EQ(depths(find(l, StockMesh::Cube, Pass::Transparent)),
              (std::vector<float>{30, 5, 15, 5}));
}

TEST_F(DrawListTest, NoCameraClearsToTheSkyAndTheFaderCoversTheScreen) {
    engine.Find("Main Camera")->SetActive(false);
    renderer("Box", {0, 0, 0});
    auto* fader = engine.CreateObject("Fader").AddComponent<platform::ScreenFader>();
    fader->darken(0);
    engine.frame(0.02);
    DrawList l = build();
    EXPECT_FALSE(l.has_camera);
    EXPECT_EQ(l.instance_count(), 0u);
    EXPECT_EQ(l.clear_color, platform::window::kSkyColor);
    EXPECT_FLOAT_EQ(l.fader.a, 1);
}

TEST(Mat4, CameraSeesWhatIsInFrontAndTheProjectionKeepsDepthOrder) {
    // A camera at the origin turned to look along +x.
    auto rot = platform::Quaternion::Euler(0, 90, 0);
    Mat4 vp = Mat4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000) * Mat4::View({0, 0, 0}, rot);
    auto clip = [&](Vector3 p) {
        const auto& m = vp.m;
        float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
        float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
        float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
        return std::array<float, 4>{x / w, y / w, z / w, w};
    };
    auto ahead = clip({10, 0, 0});
    EXPECT_NEAR(ahead[0], 0, 1e-5f);
    EXPECT_GT(ahead[3], 0);
    EXPECT_GT(clip({10, 1, 0})[1], 0);  // up is up on screen
    EXPECT_LT(clip({10, 0, 1})[0], 0);  // +z is on the left when looking along +x
    EXPECT_LT(clip({5, 0, 0})[2], clip({50, 0, 0})[2]);
    EXPECT_LT(clip({-10, 0, 0})[3], 0);  // behind the camera
    EXPECT_NEAR(clip({0.3f, 0, 0})[2], -1, 1e-4f);
    EXPECT_NEAR(clip({1000, 0, 0})[2], 1, 1e-3f);
}

TEST(StockMeshes, EachFillsTheUnitBoxAtEveryDetailLevel) {
    for (int i = 0; i < 6; ++i)
        for (int level = 0; level < platform::window::kDetailLevels; ++level) {
            auto data = platform::window::make_stock_mesh(static_cast<StockMesh>(i), level);
            ASSERT_FALSE(data.indices.empty()) << i;
            Vector3 lo{1, 1, 1}, hi{-1, -1, -1};
            for (size_t v = 0; v < data.vertex_count(); ++v) {
                const float* p = &data.vertices[v * platform::window::MeshData::kStride];
                lo = {std::min(lo.x, p[0]), std::min(lo.y, p[1]), std::min(lo.z, p[2])};
                hi = {std::max(hi.x, p[0]), std::max(hi.y, p[1]), std::max(hi.z, p[2])};
            }
            for (uint32_t idx : data.indices)
                ASSERT_LT(idx, data.vertex_count()) << i;
            auto flat = static_cast<StockMesh>(i);
            EXPECT_NEAR(hi.x - lo.x, 1, 1e-3f) << i << " level " << level;
            EXPECT_NEAR(hi.y - lo.y, flat == StockMesh::Plane ? 0 : 1, 1e-3f) << i;
            EXPECT_NEAR(hi.z - lo.z, flat == StockMesh::Quad ? 0 : 1, 1e-3f) << i;
        }
    // The round shapes lose triangles down the levels; a cube has nothing to lose.
    auto triangles = [](StockMesh m, int level) {
        return platform::window::make_stock_mesh(m, level).indices.size() / 3;
    };
    constexpr int kLast = platform::window::kDetailLevels - 1;
    for (StockMesh m : {StockMesh::Sphere, StockMesh::Capsule, StockMesh::Cylinder}) {
        for (int level = 1; level <= kLast; ++level)
            EXPECT_LE(triangles(m, level), triangles(m, level - 1)) << static_cast<int>(m);
        EXPECT_LT(triangles(m, kLast), triangles(m, 0)) << static_cast<int>(m);
    }
    EXPECT_EQ(triangles(StockMesh::Cube, 2), triangles(StockMesh::Cube, 0));
}

// Each triangle ends at the vertex holding its face's normal (what the flat shading reads): a
// unit vector square to the triangle, out of the closed shapes, and the triangle wound so that the
// right-hand cross of its edges points in (front faces counter-clockwise on screen under the
// left-handed camera, so culling keeps the outside). A fault here shows as faces lit from the
// wrong side or shapes with holes where their front faces were culled.
TEST(StockMeshes, EveryTriangleEndsAtItsFacesOutwardNormalAndIsWoundInwards) {
    using platform::window::MeshData;
    for (int i = 0; i < 6; ++i)
        for (int level = 0; level < platform::window::kDetailLevels; ++level) {
            const auto shape = static_cast<StockMesh>(i);
            auto data = platform::window::make_stock_mesh(shape, level);
            auto pos = [&](uint32_t v) {
                const float* p = &data.vertices[v * MeshData::kStride];
                return Vector3{p[0], p[1], p[2]};
            };
            int checked = 0;
            for (size_t t = 0; t + 2 < data.indices.size(); t += 3) {
                Vector3 a = pos(data.indices[t]), b = pos(data.indices[t + 1]),
                        c = pos(data.indices[t + 2]);
                const float* np = &data.vertices[data.indices[t + 2] * MeshData::kStride + 5];
                Vector3 n{np[0], np[1], np[2]};
                Vector3 cross = Vector3::Cross(b - a, c - a);
                if (cross.magnitude() < 1e-6f) continue;  // the sliver at a sphere's pole
                ++checked;
                SCOPED_TRACE(::testing::Message()
                             << "shape " << i << " level " << level << " triangle " << t / 3);
                ASSERT_NEAR(n.magnitude(), 1, 1e-4f);
                EXPECT_NEAR(std::fabs(Vector3::Dot(cross.normalized(), n)), 1, 1e-3f)
                    << "not square to the face: (" << n.x << ", " << n.y << ", " << n.z << ")";
                if (platform::window::is_closed(shape)) {
                    Vector3 mid = (a + b + c) * (1.0f / 3);
                    EXPECT_GT(Vector3::Dot(n, mid), 0) << "the normal points into the shape";
                    EXPECT_LT(Vector3::Dot(cross, n), 0) << "wound the wrong way round";
                }
            }
            EXPECT_GT(checked, 0);
        }
}

TEST(FrameClock, MeasuredTimeIsClampedBothWays) {
    platform::window::FrameClock clock(0.1);
    EXPECT_DOUBLE_EQ(clock.Tick(100.0), 1.0 / 60);  // the first frame has nothing to measure
    EXPECT_NEAR(clock.Tick(100.016), 0.016, 1e-9);
    EXPECT_DOUBLE_EQ(clock.Tick(103.0), 0.1);   // a stall does not make the game jump
    EXPECT_DOUBLE_EQ(clock.Tick(103.0), 1e-4);  // never zero
    EXPECT_DOUBLE_EQ(clock.Tick(102.0), 1e-4);  // nor backwards
}

}  // namespace
