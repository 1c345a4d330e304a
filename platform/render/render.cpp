/*
 * Works out where a renderer lies in the world, whether the main camera sees it and which material
 * it uses. Visibility is computed from bounds() on each call, so it follows the object's current
 * pose. Materials go through own_: until material() fills it, currentMaterial() follows
 * sharedMaterial; from then on both return the private copy.
 */
#include "platform/render/render.h"

#include <algorithm>

#include "platform/scene_io/register.h"
#include "platform/world/camera.h"

namespace platform {

PATROL_COMPONENT(Material, t) {}
PATROL_COMPONENT(MeshRenderer, t) {}
PATROL_COMPONENT(SkinnedMeshRenderer, t) {}
PATROL_COMPONENT(LODGroup, t) {}

// --- Material --------------------------------------------------------------------------------

Vector2 Material::GetTextureOffset(std::string_view property) const {
    auto it = offsets_.find(property);
    return it == offsets_.end() ? Vector2{} : it->second;
}

void Material::SetTextureOffset(std::string_view property, Vector2 offset) {
    offsets_.insert_or_assign(std::string(property), offset);
}

void Material::CopyPropertiesFrom(const Material& other) {
    color = other.color;
    offsets_ = other.offsets_;
}

// --- Renderer --------------------------------------------------------------------------------

Bounds Renderer::bounds() const {
    const Transform& t = transform();
    const Vector3 half = size * 0.5f;
    Vector3 lo{}, hi{};
    // Bits 0, 1 and 2 of i pick the side on x, y and z: i = 5 is +x, -y, +z. All eight corners are
    // needed because rotation can make any of them the extreme one.
    for (int i = 0; i < 8; ++i) {
        Vector3 corner{center.x + ((i & 1) ? half.x : -half.x),
                       center.y + ((i & 2) ? half.y : -half.y),
                       center.z + ((i & 4) ? half.z : -half.z)};
        Vector3 w = t.TransformPoint(corner);
        // Seeding from a real corner keeps the world origin out of a distant object's box.
        if (i == 0) {
            lo = hi = w;
            continue;
        }
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return Bounds{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Renderer::isVisible() const {
    if (!isActiveAndEnabled()) return false;
    const Camera* main = Camera::main();
    return main && main->InView(bounds());
}

Material* Renderer::material() {
    if (Material* own = own_.ref.get()) return own;
    Material* copy = gameObject().AddComponent<Material>();
    if (Material* shared = sharedMaterial.get()) copy->CopyPropertiesFrom(*shared);
    // Remembered so that later calls return this copy instead of adding another component.
    own_.ref = copy;
    return copy;
}

Material* Renderer::currentMaterial() const {
    if (Material* own = own_.ref.get()) return own;
    return sharedMaterial.get();
}

}  // namespace platform
