#pragma once
// The stock meshes made in code, each filling the unit box centred on the origin: Cube, Sphere
// (diameter 1), Capsule (along y), Cylinder (along y), Plane (on x-z, facing up) and Quad (on x-y,
// facing -z). Low-poly on purpose: the look is flat-shaded.

#include <cstdint>
#include <vector>

#include "platform/render/mesh_library.h"

namespace platform::window {

struct MeshData {
    std::vector<float> vertices;    // x, y, z, u, v per vertex
    std::vector<uint32_t> indices;  // triangles
    size_t vertex_count() const { return vertices.size() / 5; }
};

MeshData make_stock_mesh(StockMesh mesh);

}  // namespace platform::window
