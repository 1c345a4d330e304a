#pragma once
// The stock meshes made in code, each filling the unit box centred on the origin: Cube, Sphere
// (diameter 1), Capsule (along y), Cylinder (along y), Plane (on x-z, facing up) and Quad (on x-y,
// facing -z). Low-poly on purpose: the look is flat-shaded.
//
// Every face is flat and carries its normal on one vertex: each of its triangles ends at that
// vertex (GL's provoking vertex), so a `flat` value from the vertex stage lights the whole face
// while the faces still share their corners. Triangles are counter-clockwise on screen seen from
// outside through the engine's left-handed camera (the right-hand cross of their edges points
// into the shape), so back faces of the closed shapes can be culled.

#include <cstdint>
#include <vector>

#include "platform/render/mesh_library.h"

namespace platform::window {

struct MeshData {
    static constexpr size_t kStride = 8;  // x, y, z, u, v, nx, ny, nz per vertex
    std::vector<float> vertices;
    std::vector<uint32_t> indices;  // triangles
    size_t vertex_count() const { return vertices.size() / kStride; }
};

// Detail levels, 0 the finest: the round shapes (Sphere, Capsule, Cylinder) have fewer sides or
// rings further down (never more); the others are the same at every level.
inline constexpr int kDetailLevels = 3;

// Whether the shape encloses a volume (its back faces are never seen); Plane and Quad are
// two-sided.
bool is_closed(StockMesh mesh);

MeshData make_stock_mesh(StockMesh mesh, int detail = 0);

}  // namespace platform::window
