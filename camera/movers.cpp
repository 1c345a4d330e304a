#include "camera/movers.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

using game::Ponit;
using game::UvScroll;
using game::WheelMover;

PATROL_COMPONENT(WheelMover, t) {}
PATROL_COMPONENT(UvScroll, t) {}
PATROL_COMPONENT(Ponit, t) {}

namespace game {

void WheelMover::Update() {
    const float angle = turnSpeed * direction;
    platform::Transform& t = transform();
    // Local rotations, one after the other: each turns about the axis as the previous left it.
    if (X) t.Rotate({angle, 0, 0});
    if (Y) t.Rotate({0, angle, 0});
    if (Z) t.Rotate({0, 0, angle});
}

void UvScroll::Start() {
    rend = gameObject().GetComponent<platform::Renderer>();
}

void UvScroll::Update() {
    platform::Renderer* r = rend.get();
    if (!r) return;
    const float time = static_cast<float>(engine().time());
    r->material()->SetTextureOffset(platform::Material::kMainTex,
                                    {-time * scrollSpeed_u, -time * scrollSpeed_v});
}

}  // namespace game
