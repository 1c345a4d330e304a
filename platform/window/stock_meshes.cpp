#include "platform/window/stock_meshes.h"

#include <cmath>

namespace platform::window {

namespace {

constexpr float kTau = 6.2831853f;

struct Builder {
    MeshData d;
    uint32_t vertex(float x, float y, float z, float u, float v) {
        d.vertices.insert(d.vertices.end(), {x, y, z, u, v});
        return static_cast<uint32_t>(d.vertex_count() - 1);
    }
    void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
        d.indices.insert(d.indices.end(), {a, b, c, a, c, e});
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
        b.quad(corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1));
    }
    return b.d;
}

// A surface of revolution around y: `profile(t)` gives (radius, y) for t in 0..1, bottom to top.
template <class Profile>
MeshData revolve(int sides, int rings, Profile profile) {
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
            b.quad(i, i + 1, i + row + 1, i + row);
        }
    return b.d;
}

MeshData cylinder() {
    constexpr int kSides = 12;
    MeshData d = revolve(kSides, 1, [](float t) { return std::pair{0.5f, t - 0.5f}; });
    Builder b{std::move(d)};
    for (float y : {-0.5f, 0.5f}) {
        uint32_t center = b.vertex(0, y, 0, 0.5f, 0.5f);
        uint32_t first = 0;
        for (int s = 0; s <= kSides; ++s) {
            float a = kTau * s / kSides;
            uint32_t v = b.vertex(0.5f * std::cos(a), y, 0.5f * std::sin(a),
                                  0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a));
            if (s == 0) first = v;
        }
        for (int s = 0; s < kSides; ++s) {
            uint32_t a = first + static_cast<uint32_t>(s);
            b.d.indices.insert(b.d.indices.end(), {center, a, a + 1});
        }
    }
    return b.d;
}

}  // namespace

MeshData make_stock_mesh(StockMesh mesh) {
    switch (mesh) {
        case StockMesh::Cube:
            return cube();
        case StockMesh::Sphere:
            return revolve(12, 8, [](float t) {
                float a = (t - 0.5f) * kTau / 2;
                return std::pair{0.5f * std::cos(a), 0.5f * std::sin(a)};
            });
        case StockMesh::Capsule:
            // Half-sphere caps squeezed into the box's top and bottom quarters.
            return revolve(12, 10, [](float t) {
                if (t <= 0.4f) {
                    float a = (t / 0.4f - 1) * kTau / 4;
                    return std::pair{0.5f * std::cos(a), -0.25f + 0.25f * std::sin(a)};
                }
                if (t >= 0.6f) {
                    float a = (t - 0.6f) / 0.4f * kTau / 4;
                    return std::pair{0.5f * std::cos(a), 0.25f + 0.25f * std::sin(a)};
                }
                return std::pair{0.5f, (t - 0.5f) * 2.5f};
            });
        case StockMesh::Cylinder:
            return cylinder();
        case StockMesh::Plane: {
            Builder b;
            b.quad(b.vertex(-0.5f, 0, -0.5f, 0, 0), b.vertex(-0.5f, 0, 0.5f, 0, 1),
                   b.vertex(0.5f, 0, 0.5f, 1, 1), b.vertex(0.5f, 0, -0.5f, 1, 0));
            return b.d;
        }
        case StockMesh::Quad: {
            Builder b;
            b.quad(b.vertex(-0.5f, -0.5f, 0, 0, 0), b.vertex(0.5f, -0.5f, 0, 1, 0),
                   b.vertex(0.5f, 0.5f, 0, 1, 1), b.vertex(-0.5f, 0.5f, 0, 0, 1));
            return b.d;
        }
    }
    return cube();
}

}  // namespace platform::window
