/*
 * Keeps one axis value between calls: a stick pushed past the dead zone overwrites it, otherwise
 * it ramps towards the keys or back to 0 from wherever it stood.
 */
#include "platform/services/input_smoothing.h"

#include <algorithm>
#include <cmath>

namespace platform {

float SmoothAxis::Update(float digital, float analog, float dt) {
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    if (std::isfinite(analog) && std::fabs(analog) > s_.dead_zone) {
        // The stick wins while it is pushed; the dead zone is cut out so small pushes start at 0.
        float sign = analog < 0 ? -1.0f : 1.0f;
        float span = 1 - s_.dead_zone;
        // With a dead zone of 0.2, a push of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5.
        value_ = span > 0 ? sign * std::min(1.0f, (std::fabs(analog) - s_.dead_zone) / span) : sign;
        return value_;
    }
    float target = !std::isfinite(digital) ? 0.0f : std::clamp(digital, -1.0f, 1.0f);
    if (target != 0) {
        if (s_.snap && value_ != 0 && (value_ < 0) != (target < 0)) value_ = 0;
        float step = s_.sensitivity * dt;
        // The min and max stop a long frame from overshooting the target.
        value_ =
            target > value_ ? std::min(target, value_ + step) : std::max(target, value_ - step);
    } else {
        float step = s_.gravity * dt;
        value_ = value_ > 0 ? std::max(0.0f, value_ - step) : std::min(0.0f, value_ + step);
    }
    return value_;
}

}  // namespace platform
