#include "platform/world/screen_fader.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace platform {

PATROL_COMPONENT(ScreenFader, t) {
    t.handler("darken", &ScreenFader::darken);
    t.handler("clear", &ScreenFader::clear);
}

namespace {
// Handles rather than pointers: a fader torn down with its scene must not be handed out.
Ref<ScreenFader>& current_fader() {
    static Ref<ScreenFader> ref;
    return ref;
}
}  // namespace

ScreenFader* ScreenFader::instance() {
    return current_fader().get();
}

void ScreenFader::Awake() {
    opacity_ = mathf::Clamp01(std::isfinite(startOpacity) ? startOpacity : 0.0f);
    clock_ = engine().time();
    current_fader() = this;
}

void ScreenFader::OnDestroy() {
    if (current_fader().get() == this) current_fader().reset();
}

void ScreenFader::Update() {
    advance_to(engine().time());
}

void ScreenFader::darken(float seconds) {
    request(1.0, seconds);
}
void ScreenFader::clear(float seconds) {
    request(0.0, seconds);
}

void ScreenFader::request(double target, float seconds) {
    // Bring the queue up to now first, so the new request does not share time that passed
    // before it was made.
    advance_to(engine().time());
    double s = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    queue_.push_back({target, s});
    // A request whose target is reached (or has no duration) finishes at once, and so may the
    // ones queued behind it.
    advance_to(clock_);
}

void ScreenFader::advance_to(double now) {
    double left = now > clock_ ? now - clock_ : 0.0;
    clock_ = now > clock_ ? now : clock_;
    while (!queue_.empty()) {
        Request& r = queue_.front();
        double distance = std::fabs(r.target - opacity_);
        if (distance <= 1e-9 || r.seconds <= 0) {
            opacity_ = r.target;
            queue_.pop_front();
            continue;
        }
        double needed = distance * r.seconds;  // rate is 1/T per second
        if (left + 1e-9 < needed) {
            double step = left / r.seconds;
            opacity_ += r.target > opacity_ ? step : -step;
            return;
        }
        left -= needed;
        if (left < 0) left = 0;
        opacity_ = r.target;
        queue_.pop_front();
    }
}

}  // namespace platform
