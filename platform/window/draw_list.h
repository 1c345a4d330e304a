#pragma once
// What one frame draws, gathered from the scene on the CPU without touching GL: the camera's
// matrices, and instances batched by stock mesh, texture and pass. The GL renderer only uploads
// and draws it, so this half can be tested and measured headless. Building it reads the scene
// and never writes it (the level of detail is picked here, renderers' fields stay as they are).

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/math/math.h"
#include "platform/render/mesh_library.h"

namespace platform {
class Engine;
class Transform;
class Renderer;
class LODGroup;
struct TypeInfo;
}  // namespace platform

namespace platform::window {

// Column-major 4x4 matrix, as GL reads it.
struct Mat4 {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4 operator*(const Mat4& o) const;
    Vector3 TransformPoint(Vector3 p) const;
    static Mat4 TRS(Vector3 t, Quaternion r, Vector3 s);
    // This matrix times TRS(center, identity, size).
    Mat4 Box(Vector3 center, Vector3 size) const;
    // The world matrix of a transform (parents' matrices times its own).
    static Mat4 World(const Transform& t);
    // A left-handed perspective (z forward into the screen) to GL's clip space.
    static Mat4 Perspective(float fov_y_degrees, float aspect, float near_plane, float far_plane);
    // The inverse of a rotation and translation (a camera's view matrix).
    static Mat4 View(Vector3 position, Quaternion rotation);
};

// One instance as the vertex shader reads it.
struct Instance {
    Mat4 model;
    std::array<float, 4> color;  // linear multiplier of the texture, sRGB values
    std::array<float, 4> uv{};   // main texture offset (x, y), unused (z, w)
};

enum class Pass { Opaque, Transparent, Wire };

struct Batch {
    StockMesh mesh = StockMesh::Cube;
    int detail = 0;    // the mesh's detail level (0 the finest), picked by size on screen
    int texture = -1;  // index into DrawList::textures, -1 for none
    Pass pass = Pass::Opaque;
    bool mirrored = false;  // its models turn space inside out (an odd number of negative scales)
    bool fogged = true;     // some part of its shapes may reach into the fog
    std::vector<Instance> instances;
};

struct DrawList {
    bool has_camera = false;
    Mat4 view, projection;
    Vector3 camera_position;
    Color clear_color;
    float fog_start = 0, fog_end = 0;
    // Every batch made so far, in the order first met: they are kept across frames, so some hold
    // no instance this frame (the renderer skips those and draws opaque batches, then wire, then
    // see-through ones). An opaque batch holds its instances nearest the camera first, then its
    // flat level pieces, the highest first.
    std::vector<Batch> batches;
    std::vector<std::string> textures;  // names by index
    Color fader = Color::clear();       // the screen fader's colour now (alpha = opacity)
    size_t renderers = 0;               // renderers drawn this frame (some part in view)
    size_t instance_count() const;

    // The builder's lookups into the lists above (kept with them, so a list is whole by itself).
    std::unordered_map<int, size_t> batch_index;
    std::unordered_map<std::string, int> texture_ids;
};

// The palette's sky: the clear colour and the fog.
inline constexpr Color kSkyColor{0x9C / 255.0f, 0xCB / 255.0f, 0xEB / 255.0f, 1};

// A round shape (Sphere, Capsule, Cylinder) whose widest side spans at least this share of the
// screen's height is drawn at the finest detail, at least kMiddleShare at the middle one, and
// smaller at the coarsest.
inline constexpr float kFinestShare = 0.08f;
inline constexpr float kMiddleShare = 0.03f;

struct DrawOptions {
    float aspect = 16.0f / 9.0f;  // of the drawable
    bool debug_colliders = false;
};

class DrawListBuilder {
  public:
    explicit DrawListBuilder(const MeshLibrary& meshes) : meshes_(meshes) {}
    // Fills `out` from the running scene of `engine`. Reuses `out`'s storage across frames.
    void Build(const Engine& engine, const DrawOptions& options, DrawList& out);

  private:
    Batch& batch(DrawList& out, StockMesh mesh, int texture, Pass pass, const Mat4& model);
    int texture_index(DrawList& out, const std::string& name);
    void add_renderer(DrawList& out, const Renderer& r, std::string_view mesh);
    void add_colliders(const Engine& engine, DrawList& out);
    float take_camera(const DrawOptions& options, DrawList& out);
    // One walk over the scene: this frame's renderers and LOD groups.
    void gather(const Engine& engine);
    // Opaque batches' instances in drawing order (see DrawList::batches).
    void sort_opaque(DrawList& out);
    void pick_levels_of_detail(const DrawList& out, float fov);
    // The camera's view volume, and whether a stock shape drawn with `model` may show in it
    // (shapes wholly outside it, or wholly lost in the fog, are left out of the list).
    void set_view(const Mat4& view_projection);
    bool in_view(const Mat4& model) const;
    // The detail level of a round shape drawn with `model`, by its size on screen.
    int detail_of(StockMesh mesh, const Mat4& model) const;

    const MeshLibrary& meshes_;
    std::unordered_set<const Renderer*> hidden_by_lod_;
    // What each component class is to drawing, by its type record; and this frame's renderers
    // (with their mesh names) and LOD groups.
    enum class Kind : uint8_t { Other, Mesh, Skinned, Lod };
    std::unordered_map<const TypeInfo*, Kind> kinds_;
    std::vector<std::pair<const Renderer*, const std::string*>> drawn_;
    std::vector<const LODGroup*> groups_;
    float tan_half_fov_ = 0.577f;
    Vector3 eye_;
    float fog_start_ = 1e30f, fog_end_ = 1e30f;
    Vector3 forward_{0, 0, 1};                      // the camera's view direction
    std::array<std::array<float, 4>, 6> planes_{};  // a, b, c, d with a*x + b*y + c*z + d >= 0
    // Scratch of the drawing order, kept across frames: flat level pieces after the rest.
    struct SortKey {
        bool layer;
        float key;
        uint32_t index;
    };
    std::vector<SortKey> keyed_;
    std::vector<Instance> sorted_;
};

}  // namespace platform::window
