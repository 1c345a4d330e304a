#pragma once
// Rendering state, headless: nothing is drawn, but renderers know where they are, whether the
// main camera sees them and which material they use, so that game code and tests can read it.
//
//   * Material: a component on an asset object of the scene (scene fields reference it). Its main
//     colour and its texture offsets by property name ("_MainTex").
//   * Renderer (MeshRenderer, SkinnedMeshRenderer): a local box around the drawn geometry, its
//     world-space bounding box, the visible flag, the shared material and, on request, a copy of
//     it that belongs to this renderer alone.
//   * LODGroup: the detail levels of a model.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/physics/physics.h"  // Bounds

namespace platform {

// ---------------------------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------------------------

class Material final : public Component {
  public:
    // The property that mainTextureOffset stands for.
    static constexpr const char* kMainTex = "_MainTex";

    Color color = Color::white();  // main colour
    std::string texture;           // picture name ("" draws the colour alone)

    Vector2 GetTextureOffset(std::string_view property) const;
    void SetTextureOffset(std::string_view property, Vector2 offset);
    Vector2 mainTextureOffset() const { return GetTextureOffset(kMainTex); }
    void set_mainTextureOffset(Vector2 offset) { SetTextureOffset(kMainTex, offset); }
    // Colour and every texture offset of `other`.
    void CopyPropertiesFrom(const Material& other);

    template <class V>
    void fields(V& v) {
        v("color", color);
        v("texture", texture);
        // Scene data names only the main texture's offset; other properties are set by code.
        Vector2 main = mainTextureOffset();
        v("mainTextureOffset", main);
        set_mainTextureOffset(main);
    }

  private:
    std::map<std::string, Vector2, std::less<>> offsets_;
};

// ---------------------------------------------------------------------------------------------
// Renderers
// ---------------------------------------------------------------------------------------------

namespace detail {
// The renderer's own material copy; a copied renderer (Instantiate) makes its own when asked.
struct OwnMaterial {
    Ref<Material> ref;
    OwnMaterial() = default;
    OwnMaterial(const OwnMaterial&) {}
    OwnMaterial& operator=(const OwnMaterial&) { return *this; }
};
}  // namespace detail

// Base of the renderers; scenes name a concrete kind.
class Renderer : public Component {
  public:
    Vector3 center;                 // middle of the geometry, object space
    Vector3 size = Vector3::one();  // extent of the geometry along local x, y, z (before scale)
    Ref<Material> sharedMaterial;   // the material as the scene shares it

    // World-space axis-aligned box around the geometry at the object's current pose.
    Bounds bounds() const;
    // Inside the view of the main camera now (false without a main camera, or when this
    // renderer is not active and enabled).
    bool isVisible() const;
    // This renderer's own copy of its material, made from the shared one on the first call
    // (a white material if none is shared); changing it leaves the shared material alone.
    Material* material();
    // What is drawn: the own copy once there is one, else the shared material.
    Material* currentMaterial() const;

  protected:
    Renderer() = default;
    Renderer(const Renderer&) = default;

  private:
    detail::OwnMaterial own_;
};

class MeshRenderer final : public Renderer {
  public:
    // A stock mesh ("Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad") or a named mesh of
    // the assets' mesh library; empty draws a cube.
    std::string mesh;

    template <class V>
    void fields(V& v) {
        v("mesh", mesh);
        v("center", center);
        v("size", size);
        v("sharedMaterial", sharedMaterial);
    }
};

// A renderer for a model deformed by a skeleton.
class SkinnedMeshRenderer final : public Renderer {
  public:
    std::string mesh;            // the mesh's name; empty: no mesh
    int triangleIndexCount = 0;  // entries of the mesh's triangle index list (3 per triangle)

    bool hasMesh() const { return !mesh.empty(); }

    template <class V>
    void fields(V& v) {
        v("center", center);
        v("size", size);
        v("sharedMaterial", sharedMaterial);
        v("mesh", mesh);
        v("triangleIndexCount", triangleIndexCount);
    }
};

// ---------------------------------------------------------------------------------------------
// Level of detail
// ---------------------------------------------------------------------------------------------

struct LOD {
    float screenRelativeTransitionHeight = 0;  // below this share of the screen, the next level
    std::vector<Ref<Renderer>> renderers;

    template <class V>
    void fields(V& v) {
        v("screenRelativeTransitionHeight", screenRelativeTransitionHeight);
        v("renderers", renderers);
    }
};

class LODGroup final : public Component {
  public:
    std::vector<LOD> lods;

    int lodCount() const { return static_cast<int>(lods.size()); }

    template <class V>
    void fields(V& v) {
        v("lods", lods);
    }
};

}  // namespace platform
