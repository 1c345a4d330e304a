#include "platform/window/stock_meshes.h"

#include <array>
#include <cmath>
#include <utility>

#include "platform/math/math.h"

namespace platform::window {

namespace {

constexpr float kTau = 6.2831853f;

struct Builder {
    MeshData d;
    uint32_t vertex(float x, float y, float z, float u, float v) {
        d.vertices.insert(d.vertices.end(), {x, y, z, u, v, 0, 0, 0});
        return static_cast<uint32_t>(d.vertex_count() - 1);
    }
    Vector3 at(uint32_t i) const {
        const float* p = &d.vertices[i * MeshData::kStride];
        return {p[0], p[1], p[2]};
    }
    // A flat face of three or four corners in order around it (`c[3]` ignored for three). Its
    // normal points away from the shape's centre, or along `outward` when given (the flat
    // shapes), and is stored on the first corner, which ends each of the face's triangles.
    // The corners are wound to the stated convention whichever way round they came.
    void face(std::array<uint32_t, 4> c, int corners, Vector3 outward = Vector3::zero()) {
        Vector3 p0 = at(c[0]), p1 = at(c[1]), p2 = at(c[2]);
        Vector3 p3 = corners == 4 ? at(c[3]) : p0;
        // The cross of the diagonals: it stays right when two corners meet (a sphere's poles).
        Vector3 n =
            corners == 4 ? Vector3::Cross(p2 - p0, p3 - p1) : Vector3::Cross(p1 - p0, p2 - p0);
        if (outward == Vector3::zero())
            outward = corners == 4 ? (p0 + p1 + p2 + p3) : (p0 + p1 + p2);
        // The winding's own cross must point inwards: if it points out, turn the face round
        // (the first corner stays first).
        Vector3 normal = -n;
        if (Vector3::Dot(n, outward) >= 0) {
            normal = n;
            if (corners == 4)
                std::swap(c[1], c[3]);
            else
                std::swap(c[1], c[2]);
        }
        normal = normal.normalized();
        float* stored = &d.vertices[c[0] * MeshData::kStride + 5];
        stored[0] = normal.x;
        stored[1] = normal.y;
        stored[2] = normal.z;
        d.indices.insert(d.indices.end(), {c[1], c[2], c[0]});
        if (corners == 4) d.indices.insert(d.indices.end(), {c[2], c[3], c[0]});
    }
};

MeshData cube() {
    Builder b;
    // Each face: its normal axis and two in-plane axes, so every face has its own 0..1 uvs.
    const float faces[6][9] = {
        {1, 0, 0, 0, 0, 1, 0, 1, 0},   {-1, 0, 0, 0, 0, -1, 0, 1, 0}, {0, 1, 0, 1, 0, 0, 0, 0, 1},
        {0, -1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 1, -1, 0, 0, 0, 1, 0},  {0, 0, -1, 1, 0, 0, 0, 1, 0},
    };
    for (const auto& f : faces) {
        auto corner = [&](float su, float sv) {
            float x = 0.5f * (f[0] + su * f[3] + sv * f[6]);
            float y = 0.5f * (f[1] + su * f[4] + sv * f[7]);
            float z = 0.5f * (f[2] + su * f[5] + sv * f[8]);
            return b.vertex(x, y, z, (su + 1) / 2, (sv + 1) / 2);
        };
        uint32_t a = corner(-1, -1), c1 = corner(1, -1), c2 = corner(1, 1), c3 = corner(-1, 1);
        b.face({a, c1, c2, c3}, 4);
    }
    return b.d;
}

// A surface of revolution around y: `profile(t)` gives (radius, y) for t in 0..1, bottom to top.
// Each band between two rings is a ring of flat trapezoids; a trapezoid's normal sits on its
// lower left corner, which starts no other face.
template <class Profile>
Builder revolve(int sides, int rings, Profile profile) {
    Builder b;
    for (int r = 0; r <= rings; ++r) {
        float t = static_cast<float>(r) / rings;
        auto [radius, y] = profile(t);
        for (int s = 0; s <= sides; ++s) {
            float a = kTau * s / sides;
            b.vertex(radius * std::cos(a), y, radius * std::sin(a), static_cast<float>(s) / sides,
                     t);
        }
    }
    uint32_t row = static_cast<uint32_t>(sides + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            uint32_t i = static_cast<uint32_t>(r) * row + static_cast<uint32_t>(s);
            b.face({i, i + 1, i + row + 1, i + row}, 4);
        }
    return b;
}

MeshData cylinder(int sides) {
    Builder b = revolve(sides, 1, [](float t) { return std::pair{0.5f, t - 0.5f}; });
    for (float y : {-0.5f, 0.5f}) {
        uint32_t center = b.vertex(0, y, 0, 0.5f, 0.5f);
        uint32_t first = 0;
        for (int s = 0; s <= sides; ++s) {
            float a = kTau * s / sides;
            uint32_t v = b.vertex(0.5f * std::cos(a), y, 0.5f * std::sin(a),
                                  0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
            if (s == 0) first = v;
        }
        // Every triangle of a cap starts at its centre, which holds the cap's normal.
        for (int s = 0; s < sides; ++s) {
            uint32_t a = first + static_cast<uint32_t>(s);
            b.face({center, a, a + 1, 0}, 3, {0, y, 0});
        }
    }
    return b.d;
}

// Sides and rings of the round shapes by detail level. Sides come in fours, so that every level
// still reaches the box's four sides.
constexpr std::array<std::array<int, 2>, kDetailLevels> kSphereGrid{{{12, 8}, {8, 6}, {8, 4}}};
constexpr std::array<std::array<int, 2>, kDetailLevels> kCapsuleGrid{{{12, 10}, {8, 5}, {8, 5}}};
constexpr std::array<int, kDetailLevels> kCylinderSides{12, 8, 8};

}  // namespace

bool is_closed(StockMesh mesh) {
    return mesh != StockMesh::Plane && mesh != StockMesh::Quad;
}

MeshData make_stock_mesh(StockMesh mesh, int detail) {
    auto level = static_cast<size_t>(detail < 0                ? 0
                                     : detail >= kDetailLevels ? kDetailLevels - 1
                                                               : detail);
    switch (mesh) {
        case StockMesh::Cube:
            return cube();
        case StockMesh::Sphere:
            return revolve(kSphereGrid[level][0], kSphereGrid[level][1],
                           [](float t) {
                               float a = (t - 0.5f) * kTau / 2;
                               return std::pair{0.5f * std::cos(a), 0.5f * std::sin(a)};
                           })
                .d;
        case StockMesh::Capsule:
            // Half-sphere caps squeezed into the box's top and bottom quarters; every level has
            // rings at t = 0.4 and 0.6, where the caps meet the straight part.
            return revolve(
                       kCapsuleGrid[level][0], kCapsuleGrid[level][1],
                       [](float t) {
                           if (t <= 0.4f) {
                               float a = (t / 0.4f - 1) * kTau / 4;
                               return std::pair{0.5f * std::cos(a), -0.25f + 0.25f * std::sin(a)};
                           }
                           if (t >= 0.6f) {
                               float a = (t - 0.6f) / 0.4f * kTau / 4;
                               return std::pair{0.5f * std::cos(a), 0.25f + 0.25f * std::sin(a)};
                           }
                           return std::pair{0.5f, (t - 0.5f) * 2.5f};
                       })
                .d;
        case StockMesh::Cylinder:
            return cylinder(kCylinderSides[level]);
        case StockMesh::Plane: {
            Builder b;
            b.face({b.vertex(-0.5f, 0, -0.5f, 0, 0), b.vertex(-0.5f, 0, 0.5f, 0, 1),
                    b.vertex(0.5f, 0, 0.5f, 1, 1), b.vertex(0.5f, 0, -0.5f, 1, 0)},
                   4, {0, 1, 0});
            return b.d;
        }
        case StockMesh::Quad: {
            Builder b;
            b.face({b.vertex(-0.5f, -0.5f, 0, 0, 0), b.vertex(0.5f, -0.5f, 0, 1, 0),
                    b.vertex(0.5f, 0.5f, 0, 1, 1), b.vertex(-0.5f, 0.5f, 0, 0, 1)},
                   4, {0, 0, -1});
            return b.d;
        }
    }
    return cube();
}

}  // namespace platform::window
