/*
 * Measures each frame how far the parent moved over the ground, turns that into a speed and poses
 * the figure from it. One sine phase drives both lean and bob. Start has to run before Update,
 * because it records the rest position and the first ground position that Update measures against.
 */
#include "gameplay/figure_sway.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/world/animation.h"

namespace game {

PATROL_COMPONENT(FigureSway, t) {}

namespace {
// Height is dropped, so moving straight up or down gives no speed. Without a parent the figure's
// own position is used.
platform::Vector3 ground_position(const platform::Transform& t) {
    const platform::Transform* p = t.parent();
    platform::Vector3 v = p ? p->position() : t.position();
    v.y = 0;
    return v;
}
}  // namespace

void FigureSway::Start() {
    rest_ = transform().localPosition();
    last_ = ground_position(transform());
}

void FigureSway::Update() {
    platform::Engine& e = engine();
    float dt = e.deltaTime();
    platform::Vector3 now = ground_position(transform());
    float speed = dt > 0 ? platform::Vector3::Distance(now, last_) / dt : 0;
    // Stored before the frozen-frame return, so movement made while time stands still does not
    // show up as a burst of speed later.
    last_ = now;
    if (dt <= 0) return;  // frozen: keep the pose
    walking_ = speed >= walkSpeed;
    if (const platform::Transform* p = transform().parent())
        if (auto* anim = p->gameObject().GetComponent<platform::Animator>())
            anim->SetFloat("Speed", speed);
    if (!walking_) {
        // Each walk starts from sin(0) = 0, which is upright, so there is no jump out of the
        // standing pose.
        phase_ = 0;
        transform().set_localPosition(rest_);
        transform().set_localRotation(platform::Quaternion::identity());
        return;
    }
    phase_ += stepRate * dt;
    float s = static_cast<float>(std::sin(phase_));
    transform().set_localRotation(platform::Quaternion::Euler(0, 0, swayDegrees * s));
    // The absolute value lifts the figure on both sides, twice per sway cycle: at s = -1 the
    // defaults give a lean of -4 degrees and a rise of 0.06. Adding to rest_ keeps the offsets
    // from piling up.
    transform().set_localPosition(rest_ + platform::Vector3{0, bob * std::fabs(s), 0});
}

}  // namespace game
