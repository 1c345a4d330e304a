#include "platform/window/draw_list.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/world/camera.h"
#include "platform/world/screen_fader.h"

namespace platform::window {

// --- Matrices ---------------------------------------------------------------------------------

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[k * 4 + row] * o.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

Vector3 Mat4::TransformPoint(Vector3 p) const {
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Mat4 Mat4::TRS(Vector3 t, Quaternion q, Vector3 s) {
    // The rotation's matrix straight from the quaternion (its columns are q applied to the axes).
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Mat4 r;
    r.m = {(1 - 2 * (yy + zz)) * s.x,
           2 * (xy + wz) * s.x,
           2 * (xz - wy) * s.x,
           0,
           2 * (xy - wz) * s.y,
           (1 - 2 * (xx + zz)) * s.y,
           2 * (yz + wx) * s.y,
           0,
           2 * (xz + wy) * s.z,
           2 * (yz - wx) * s.z,
           (1 - 2 * (xx + yy)) * s.z,
           0,
           t.x,
           t.y,
           t.z,
           1};
    return r;
}

Mat4 Mat4::Box(Vector3 center, Vector3 size) const {
    // This matrix times a translation and scale, without the zeros of a whole product.
    Mat4 r;
    for (size_t k = 0; k < 3; ++k) {
        r.m[k] = m[k] * size.x;
        r.m[4 + k] = m[4 + k] * size.y;
        r.m[8 + k] = m[8 + k] * size.z;
        r.m[12 + k] = m[k] * center.x + m[4 + k] * center.y + m[8 + k] * center.z + m[12 + k];
    }
    r.m[3] = m[3] * size.x;
    r.m[7] = m[7] * size.y;
    r.m[11] = m[11] * size.z;
    r.m[15] = m[3] * center.x + m[7] * center.y + m[11] * center.z + m[15];
    return r;
}

Mat4 Mat4::World(const Transform& t) {
    Mat4 local = TRS(t.localPosition(), t.localRotation(), t.localScale());
    return t.parent() ? World(*t.parent()) * local : local;
}

Mat4 Mat4::Perspective(float fov_y_degrees, float aspect, float n, float f) {
    float fy = 1.0f / std::tan(fov_y_degrees * 0.5f * mathf::kDeg2Rad);
    Mat4 r;
    r.m = {fy / aspect,          0, 0, 0, 0, fy, 0, 0, 0, 0, (f + n) / (f - n), 1, 0, 0,
           -2 * f * n / (f - n), 0};
    return r;
}

Mat4 Mat4::View(Vector3 p, Quaternion q) {
    Vector3 x = q * Vector3::right(), y = q * Vector3::up(), z = q * Vector3::forward();
    Mat4 r;
    // Rows of the inverse rotation are the camera's axes.
    r.m = {x.x,
           y.x,
           z.x,
           0,
           x.y,
           y.y,
           z.y,
           0,
           x.z,
           y.z,
           z.z,
           0,
           -Vector3::Dot(x, p),
           -Vector3::Dot(y, p),
           -Vector3::Dot(z, p),
           1};
    return r;
}

size_t DrawList::instance_count() const {
    size_t n = 0;
    for (const Batch& b : batches)
        n += b.instances.size();
    return n;
}

// --- Building ---------------------------------------------------------------------------------

namespace {

std::array<float, 4> rgba(Color c) {
    return {c.r, c.g, c.b, c.a};
}

// Sane camera numbers: a scene's odd values never make a broken projection.
float safe(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) && v >= lo && v <= hi ? v : fallback;
}

// Debug view colours by kind of collider.
constexpr Color kTriggerColor{1.0f, 0.82f, 0.25f, 0.35f};
constexpr Color kStaticColor{0.2f, 0.85f, 0.3f, 1};
constexpr Color kDynamicColor{1.0f, 0.55f, 0.1f, 1};
constexpr Color kKinematicColor{0.2f, 0.8f, 0.95f, 1};
constexpr Color kWheelColor{0.9f, 0.2f, 0.85f, 1};
constexpr Color kCharacterColor{0.3f, 0.4f, 1.0f, 1};

}  // namespace

namespace {

// The length of each of a model's first three columns (the scale along its axes).
std::array<float, 3> axis_lengths(const Mat4& model) {
    const auto& m = model.m;
    std::array<float, 3> out{};
    for (size_t c = 0; c < 3; ++c)
        out[c] = std::sqrt(m[4 * c] * m[4 * c] + m[4 * c + 1] * m[4 * c + 1] +
                           m[4 * c + 2] * m[4 * c + 2]);
    return out;
}

float determinant3(const Mat4& model) {
    const auto& m = model.m;
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

}  // namespace

Batch& DrawListBuilder::batch(DrawList& out, StockMesh mesh, int texture, Pass pass,
                              const Mat4& model) {
    const int detail = detail_of(mesh, model);
    const bool mirrored = determinant3(model) < 0;
    // A shape whose bounding sphere lies wholly nearer than where the fog starts has no pixel in
    // the fog: it is drawn without working the fog out.
    const auto axes = axis_lengths(model);
    const float radius = 0.8660254f * std::max({axes[0], axes[1], axes[2]});
    const float dx = model.m[12] - eye_.x, dy = model.m[13] - eye_.y, dz = model.m[14] - eye_.z;
    const float reach = std::sqrt(dx * dx + dy * dy + dz * dz) + radius;
    const bool fogged = !(reach < fog_start_);
    int key =
        ((((texture + 1) * 8 + static_cast<int>(mesh)) * 4 + static_cast<int>(pass)) * 4 + detail) *
            4 +
        (mirrored ? 2 : 0) + (fogged ? 1 : 0);
    auto [it, added] = out.batch_index.try_emplace(key, out.batches.size());
    if (added) {
        Batch b;
        b.mesh = mesh;
        b.detail = detail;
        b.texture = texture;
        b.pass = pass;
        b.mirrored = mirrored;
        b.fogged = fogged;
        out.batches.push_back(std::move(b));
    }
    return out.batches[it->second];
}

int DrawListBuilder::texture_index(DrawList& out, const std::string& name) {
    auto [it, added] = out.texture_ids.try_emplace(name, static_cast<int>(out.textures.size()));
    if (added) out.textures.push_back(name);
    return it->second;
}

void DrawListBuilder::add_renderer(DrawList& out, const Renderer& r, std::string_view mesh) {
    const Material* mat = r.currentMaterial();
    Color color = mat ? mat->color : Color::white();
    int texture = mat && !mat->texture.empty() ? texture_index(out, mat->texture) : -1;
    Vector2 offset = mat ? mat->mainTextureOffset() : Vector2{};
    Mat4 box = Mat4::World(r.transform()).Box(r.center, r.size);
    bool drawn = false;
    auto add = [&](StockMesh shape, const Mat4& model, Color c, int tex) {
        if (!in_view(model)) return;
        drawn = true;
        Pass pass = c.a < 0.999f ? Pass::Transparent : Pass::Opaque;
        Instance inst;
        inst.model = model;
        inst.color = rgba(c);
        inst.uv = {offset.x, offset.y, 0, 0};
        batch(out, shape, tex, pass, model).instances.push_back(inst);
    };
    if (auto stock = stock_mesh_from_name(mesh.empty() ? "Cube" : mesh)) {
        add(*stock, box, color, texture);
    } else if (const std::vector<MeshPart>* parts = meshes_.find(mesh)) {
        for (const MeshPart& p : *parts) {
            Mat4 model = box * Mat4::TRS(p.center, Quaternion::Euler(p.rotation), p.size);
            add(p.shape, model, p.color.value_or(color), p.color ? -1 : texture);
        }
    } else {
        add(StockMesh::Cube, box, color, texture);  // unknown name: a plain box (lint says so)
    }
    if (drawn) ++out.renderers;  // some part of it is in view
}

void DrawListBuilder::set_view(const Mat4& vp) {
    // The six planes of clip space (-w <= x, y, z <= w) in world space, from the rows of the
    // column-major view-projection matrix; normals point inwards, normalised.
    auto row = [&](int i) {
        return std::array<float, 4>{vp.m[static_cast<size_t>(i)], vp.m[static_cast<size_t>(4 + i)],
                                    vp.m[static_cast<size_t>(8 + i)],
                                    vp.m[static_cast<size_t>(12 + i)]};
    };
    const std::array<float, 4> w = row(3);
    for (int i = 0; i < 3; ++i) {
        const std::array<float, 4> r = row(i);
        for (int side = 0; side < 2; ++side) {
            std::array<float, 4>& p = planes_[static_cast<size_t>(2 * i + side)];
            for (size_t k = 0; k < 4; ++k)
                p[k] = side == 0 ? w[k] + r[k] : w[k] - r[k];
            const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            if (len > 0 && std::isfinite(len))
                for (float& v : p)
                    v /= len;
            else
                p = {0, 0, 0, 1};  // a degenerate plane culls nothing
        }
    }
}

bool DrawListBuilder::in_view(const Mat4& model) const {
    // Every stock shape fills the unit box: a sphere of radius sqrt(3)/2 around it, scaled by the
    // longest axis of the model.
    const auto& m = model.m;
    const auto axes = axis_lengths(model);
    const float radius = 0.8660254f * std::max({axes[0], axes[1], axes[2]});
    if (!std::isfinite(radius)) return true;
    for (const std::array<float, 4>& p : planes_)
        if (p[0] * m[12] + p[1] * m[13] + p[2] * m[14] + p[3] < -radius) return false;
    // Wholly past the fog's far end, a shape would come out in the fog's colour, which is the
    // sky's, over things as far or farther: the same picture without drawing it.
    const float dx = m[12] - eye_.x, dy = m[13] - eye_.y, dz = m[14] - eye_.z;
    const float past = fog_end_ + radius;
    return dx * dx + dy * dy + dz * dz <= past * past;
}

int DrawListBuilder::detail_of(StockMesh mesh, const Mat4& model) const {
    if (mesh != StockMesh::Sphere && mesh != StockMesh::Capsule && mesh != StockMesh::Cylinder)
        return 0;
    // The share of the screen's height the shape's widest side spans; the round outline needs
    // fewer sides the smaller it is.
    const auto axes = axis_lengths(model);
    const float size = std::max({axes[0], axes[1], axes[2]});
    // Measured at the shape's depth along the view (not its distance), which is what the
    // projection divides by: towards the edges of a wide view a shape looks bigger than its
    // distance says.
    const float dx = model.m[12] - eye_.x, dy = model.m[13] - eye_.y, dz = model.m[14] - eye_.z;
    const float depth = dx * forward_.x + dy * forward_.y + dz * forward_.z;
    const float share = size / std::max(1e-3f, 2 * depth * tan_half_fov_);
    if (!(share < kFinestShare)) return 0;  // also a shape around the eye, or numbers gone wrong
    return share >= kMiddleShare ? 1 : 2;
}

void DrawListBuilder::pick_levels_of_detail(const DrawList& out, float fov) {
    hidden_by_lod_.clear();
    if (!out.has_camera) return;
    float tan_half = std::tan(fov * 0.5f * mathf::kDeg2Rad);
    for (const LODGroup* group : groups_) {
        if (group->lods.empty() || !group->enabled()) continue;
        // The group's size on screen from a sphere around all its renderers.
        bool any = false;
        Vector3 lo, hi;
        for (const LOD& lod : group->lods)
            for (const Ref<Renderer>& ref : lod.renderers)
                if (const Renderer* r = ref.get()) {
                    Bounds b = r->bounds();
                    lo = any ? Vector3{std::min(lo.x, b.min().x), std::min(lo.y, b.min().y),
                                       std::min(lo.z, b.min().z)}
                             : b.min();
                    hi = any ? Vector3{std::max(hi.x, b.max().x), std::max(hi.y, b.max().y),
                                       std::max(hi.z, b.max().z)}
                             : b.max();
                    any = true;
                }
        if (!any) continue;
        Vector3 center = (lo + hi) * 0.5f;
        float radius = (hi - lo).magnitude() * 0.5f;
        float distance = std::max(1e-3f, Vector3::Distance(center, out.camera_position));
        float share = (2 * radius) / (2 * distance * tan_half);
        // The first level whose threshold the group still reaches; past the last, the last
        // level stays (the group never vanishes).
        size_t chosen = group->lods.size() - 1;
        for (size_t i = 0; i < group->lods.size(); ++i)
            if (share >= group->lods[i].screenRelativeTransitionHeight) {
                chosen = i;
                break;
            }
        std::unordered_set<const Renderer*> shown;
        for (const Ref<Renderer>& ref : group->lods[chosen].renderers)
            shown.insert(ref.get());
        for (size_t i = 0; i < group->lods.size(); ++i)
            for (const Ref<Renderer>& ref : group->lods[i].renderers)
                if (const Renderer* r = ref.get(); r && !shown.count(r)) hidden_by_lod_.insert(r);
    }
}

void DrawListBuilder::add_colliders(const Engine& engine, DrawList& out) {
    for (GameObject* o : engine.all_objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& comp : o->components()) {
            const auto* c = dynamic_cast<const Collider*>(comp.get());
            if (!c || !c->enabled()) continue;
            Color color = kStaticColor;
            if (c->isTrigger) {
                color = kTriggerColor;
            } else if (c->shape() == Collider::Shape::Wheel) {
                color = kWheelColor;
            } else if (c->shape() == Collider::Shape::Character) {
                color = kCharacterColor;
            } else if (const Rigidbody* rb = c->attachedRigidbody()) {
                color = rb->isKinematic ? kKinematicColor : kDynamicColor;
            }
            Pass pass = c->isTrigger ? Pass::Transparent : Pass::Wire;
            Mat4 world = Mat4::World(o->transform());
            Vector3 s = o->transform().lossyScale();
            float max_scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
            Mat4 pose =
                Mat4::TRS(o->transform().position(), o->transform().rotation(), Vector3::one());
            auto add = [&](StockMesh shape, const Mat4& model) {
                if (!in_view(model)) return;
                Instance inst;
                inst.model = model;
                inst.color = rgba(color);
                batch(out, shape, -1, pass, model).instances.push_back(inst);
            };
            // A capsule along local axis `dir` (0 x, 1 y, 2 z) in the unit capsule's box.
            auto capsule = [&](Vector3 center, float radius, float height, int dir,
                               const Mat4& space) {
                float len = std::max(height, 2 * radius);
                Quaternion turn = dir == 0   ? Quaternion::Euler(0, 0, 90)
                                  : dir == 2 ? Quaternion::Euler(90, 0, 0)
                                             : Quaternion::identity();
                add(StockMesh::Capsule,
                    space * Mat4::TRS(center, turn, {2 * radius, len, 2 * radius}));
            };
            switch (c->shape()) {
                case Collider::Shape::Box: {
                    auto* b = static_cast<const BoxCollider*>(c);
                    add(StockMesh::Cube, world.Box(b->center, b->size));
                    break;
                }
                case Collider::Shape::Sphere: {
                    auto* sp = static_cast<const SphereCollider*>(c);
                    float d = 2 * sp->radius * max_scale;
                    add(StockMesh::Sphere, pose * Mat4::TRS(Vector3::Scale(sp->center, s),
                                                            Quaternion::identity(), {d, d, d}));
                    break;
                }
                case Collider::Shape::Capsule: {
                    auto* cp = static_cast<const CapsuleCollider*>(c);
                    capsule(cp->center, cp->radius, cp->height, cp->direction, world);
                    break;
                }
                case Collider::Shape::Character: {
                    auto* cc = static_cast<const CharacterController*>(c);
                    capsule(cc->center, cc->radius, cc->height, 1, world);
                    break;
                }
                case Collider::Shape::Wheel: {
                    auto* w = static_cast<const WheelCollider*>(c);
                    add(StockMesh::Cylinder,
                        world * Mat4::TRS(w->center, Quaternion::Euler(0, 0, 90),
                                          {2 * w->radius, w->width, 2 * w->radius}));
                    break;
                }
                case Collider::Shape::Mesh: {
                    // Its box in world space: hulls and stock shapes alike.
                    Bounds b = c->bounds();
                    add(StockMesh::Cube, Mat4::TRS(b.center, Quaternion::identity(), b.size()));
                    break;
                }
            }
        }
    }
}

void DrawListBuilder::Build(const Engine& engine, const DrawOptions& options, DrawList& out) {
    for (Batch& b : out.batches)
        b.instances.clear();
    out.renderers = 0;
    out.clear_color = kSkyColor;
    out.has_camera = false;
    const float fov = take_camera(options, out);

    // The fader's colour now.
    const ScreenFader* fader = ScreenFader::instance();
    out.fader = fader && fader->enabled() && fader->gameObject().activeInHierarchy()
                    ? fader->current_color()
                    : Color::clear();
    if (!out.has_camera) return;

    gather(engine);
    pick_levels_of_detail(out, fov);
    for (auto [r, mesh] : drawn_)
        if (hidden_by_lod_.empty() || !hidden_by_lod_.count(r)) add_renderer(out, *r, *mesh);
    if (options.debug_colliders) add_colliders(engine, out);
    sort_opaque(out);
}

// The camera: where it is and what it sees. Returns its field of view (60 without a camera).
float DrawListBuilder::take_camera(const DrawOptions& options, DrawList& out) {
    float fov = 60;
    if (const Camera* cam = Camera::drawn()) {
        const Transform& t = cam->transform();
        fov = safe(cam->fieldOfView, 1, 179, 60);
        float n = safe(cam->nearClipPlane, 1e-4f, 1e6f, 0.3f);
        float f = safe(cam->farClipPlane, n * 1.001f, 1e7f, std::max(1000.0f, n * 10));
        float aspect = safe(options.aspect, 1e-3f, 1e3f, 16.0f / 9.0f);
        out.has_camera = true;
        out.camera_position = t.position();
        out.view = Mat4::View(out.camera_position, t.rotation());
        out.projection = Mat4::Perspective(fov, aspect, n, f);
        // Fog hides the far edge of the world: it thickens over the far part of the view.
        out.fog_end = std::min(f, 400.0f);
        out.fog_start = out.fog_end * 0.35f;
        set_view(out.projection * out.view);
        eye_ = out.camera_position;
        fog_end_ = out.fog_end;
        fog_start_ = out.fog_start;
        forward_ = t.rotation() * Vector3::forward();
        tan_half_fov_ = std::tan(fov * 0.5f * mathf::kDeg2Rad);
    }

    return fov;
}

void DrawListBuilder::gather(const Engine& engine) {
    // One walk over the scene gathers the renderers and the LOD groups; the kind of each
    // component class is worked out once (a cast per component of every object each frame was a
    // good share of building).
    drawn_.clear();
    groups_.clear();
    for (GameObject* o : engine.all_objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& comp : o->components()) {
            const Component* c = comp.get();
            auto [it, added] = kinds_.try_emplace(&c->type(), Kind::Other);
            if (added) {
                if (dynamic_cast<const MeshRenderer*>(c))
                    it->second = Kind::Mesh;
                else if (dynamic_cast<const SkinnedMeshRenderer*>(c))
                    it->second = Kind::Skinned;
                else if (dynamic_cast<const LODGroup*>(c))
                    it->second = Kind::Lod;
            }
            switch (it->second) {
                case Kind::Mesh: {
                    const auto* m = static_cast<const MeshRenderer*>(c);
                    if (m->enabled()) drawn_.push_back({m, &m->mesh});
                    break;
                }
                case Kind::Skinned: {
                    const auto* sk = static_cast<const SkinnedMeshRenderer*>(c);
                    if (sk->enabled() && sk->hasMesh()) drawn_.push_back({sk, &sk->mesh});
                    break;
                }
                case Kind::Lod:
                    groups_.push_back(static_cast<const LODGroup*>(c));
                    break;
                case Kind::Other:
                    break;
            }
        }
    }
}

void DrawListBuilder::sort_opaque(DrawList& out) {
    // Opaque shapes nearest first: the depth test then spares the rasteriser the pixels that
    // nearer shapes hide (the costly part of a frame on a software renderer). Near is measured to
    // the nearest point of the shape's box, not its centre, so that a long road or a wide ground
    // piece under the camera counts as near as it is, and a kerb on top of a road comes before
    // the road. Equal distances keep the scene's order.
    const Vector3 eye = out.camera_position;
    auto distance2 = [&](const Instance& i) {
        const auto& m = i.model.m;
        const float ex = eye.x - m[12], ey = eye.y - m[13], ez = eye.z - m[14];
        // The eye in the box's own axes (exact for rotated and scaled boxes; a sheared one, a
        // part under a parent scaled unevenly, gets a near enough key), held inside the box.
        float px = m[12], py = m[13], pz = m[14];
        for (size_t c = 0; c < 3; ++c) {
            const float ax = m[4 * c], ay = m[4 * c + 1], az = m[4 * c + 2];
            const float len2 = ax * ax + ay * ay + az * az;
            if (!(len2 > 0)) continue;
            const float k = std::clamp((ex * ax + ey * ay + ez * az) / len2, -0.5f, 0.5f);
            px += k * ax;
            py += k * ay;
            pz += k * az;
        }
        const float dx = px - eye.x, dy = py - eye.y, dz = pz - eye.z;
        return dx * dx + dy * dy + dz * dz;
    };
    // Flat level pieces (ground, roads, pavements, crossings: thin boxes lying level) go after
    // everything else, the highest first: whatever stands on them hides most of their pixels, and
    // each hides the one it lies on.
    auto layer_top = [](const Instance& i) -> std::optional<float> {
        const auto& m = i.model.m;
        const auto axes = axis_lengths(i.model);
        const float widest = std::max({axes[0], axes[1], axes[2]});
        for (size_t c = 0; c < 3; ++c)
            if (axes[c] < 0.05f * widest && std::fabs(m[4 * c + 1]) > 0.95f * axes[c])
                return m[13] + 0.5f * std::fabs(m[4 * c + 1]);
        return std::nullopt;
    };
    for (Batch& b : out.batches) {
        if (b.pass != Pass::Opaque || b.instances.size() < 2) continue;
        keyed_.clear();
        for (size_t i = 0; i < b.instances.size(); ++i) {
            const Instance& inst = b.instances[i];
            if (std::optional<float> top = layer_top(inst))
                keyed_.push_back({true, -*top, static_cast<uint32_t>(i)});
            else
                keyed_.push_back({false, distance2(inst), static_cast<uint32_t>(i)});
        }
        std::stable_sort(keyed_.begin(), keyed_.end(), [](const SortKey& a, const SortKey& c) {
            return a.layer != c.layer ? c.layer : a.key < c.key;
        });
        sorted_.clear();
        for (const SortKey& k : keyed_)
            sorted_.push_back(b.instances[k.index]);
        b.instances.swap(sorted_);
    }
}

}  // namespace platform::window
