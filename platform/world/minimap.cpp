#include "platform/world/minimap.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/ui/sprites.h"

namespace platform {

PATROL_COMPONENT(MinimapMarker, t) {
    t.handler("Remove", &MinimapMarker::Remove);
}
PATROL_COMPONENT(Minimap, t) {}

namespace {
Ref<Minimap>& current_map() {
    static Ref<Minimap> ref;
    return ref;
}
}  // namespace

Minimap* Minimap::instance() {
    return current_map().get();
}

void Minimap::Awake() {
    current_map() = this;
}

void Minimap::OnDestroy() {
    if (current_map().get() == this) current_map().reset();
}

std::vector<MinimapMarker*> Minimap::markers() const {
    std::vector<MinimapMarker*> out;
    for (MinimapMarker* m : engine().FindObjectsOfType<MinimapMarker>())
        if (m->shown()) out.push_back(m);
    return out;
}

Vector2 Minimap::MapPosition(Vector3 world) const {
    GameObject* t = target.get();
    if (!t || !(range > 0)) return {};
    Vector3 d = world - t->transform().position();
    Vector2 p{d.x, d.z};
    if (rotateWithTarget) {
        Vector3 f = t->transform().forward();
        float heading = std::atan2(f.x, f.z);  // radians clockwise from world +z
        float c = std::cos(heading), s = std::sin(heading);
        p = {p.x * c - p.y * s, p.x * s + p.y * c};
    }
    return p / range;
}

bool Minimap::RemoveMarker(GameObject& obj) {
    auto* m = obj.GetComponent<MinimapMarker>();
    if (!m) return false;
    m->Remove();
    return true;
}

bool Minimap::HasMarker(const GameObject& obj) {
    auto* m = obj.GetComponent<MinimapMarker>();
    return m && !m->removed();
}

void MinimapMarker::Lint(std::vector<std::string>& problems) const {
    if (!icon.empty() && !IsKnownSprite(icon))
        problems.push_back("icon '" + icon + "' is not a known sprite (it draws as a dot)");
}

}  // namespace platform
