/*
 * Holds the longer routines of the scene's arithmetic: angle steps, interpolation, and the
 * conversions between axes, look directions, Euler angles and quaternions. AngleAxis is the base
 * that Euler and Vector3::Slerp build their turns from, and eulerAngles undoes Euler, so the two
 * must keep the same axis order. Inputs too short to hold a direction fall back to zero, the
 * identity or a straight blend instead of dividing by nothing.
 */
#include "platform/math/math.h"

namespace platform {

namespace mathf {
float DeltaAngle(float current, float target) {
    // fmod keeps the dividend's sign and stays within 360 either way, so one correction is enough:
    // from 350 to 10 it gives -340, which becomes 20.
    float d = std::fmod(target - current, 360.0f);
    if (d < -180.0f) d += 360.0f;
    if (d >= 180.0f) d -= 360.0f;
    return d;
}

float LerpAngle(float a, float b, float t) {
    return a + DeltaAngle(a, b) * Clamp01(t);
}

float MoveTowards(float current, float target, float max_delta) {
    // Arrival is tested first so that a step cannot overshoot. A negative max_delta moves away
    // from the target.
    if (std::fabs(target - current) <= max_delta) return target;
    return current + (target > current ? max_delta : -max_delta);
}
}  // namespace mathf

Vector3 Vector3::normalized() const {
    float m = magnitude();
    return m > 1e-5f ? *this / m : Vector3{};
}

float Vector3::Angle(Vector3 a, Vector3 b) {
    float denom = std::sqrt(a.sqrMagnitude() * b.sqrMagnitude());
    if (denom < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    float c = mathf::Clamp(Dot(a, b) / denom, -1.0f, 1.0f);
    return std::acos(c) * mathf::kRad2Deg;
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t) {
    t = mathf::Clamp01(t);
    float la = a.magnitude(), lb = b.magnitude();
    // A vector without length has no direction to turn, so the blend is a straight line.
    if (la < 1e-6f || lb < 1e-6f) return LerpUnclamped(a, b, t);
    Vector3 na = a / la, nb = b / lb;
    float c = mathf::Clamp(Dot(na, nb), -1.0f, 1.0f);
    float angle = std::acos(c);
    // Halfway from a vector of length 2 to a perpendicular one of length 4, the result is turned
    // 45 degrees and is 3 long.
    float len = la + (lb - la) * t;
    // Nearly parallel directions have a cross product too short to serve as an axis.
    if (angle < 1e-5f) return LerpUnclamped(na, nb, t).normalized() * len;
    Vector3 axis = Cross(na, nb);
    if (axis.sqrMagnitude() < 1e-12f) {
        // Opposite directions: turn about any axis perpendicular to a.
        axis = Cross(na, std::fabs(na.x) < 0.9f ? Vector3::right() : Vector3::up());
    }
    Quaternion q = Quaternion::AngleAxis(angle * t * mathf::kRad2Deg, axis.normalized());
    return (q * na) * len;
}

Vector3 Vector3::MoveTowards(Vector3 current, Vector3 target, float max_delta) {
    Vector3 d = target - current;
    float m = d.magnitude();
    // The zero test guards the division below when max_delta is negative.
    if (m <= max_delta || m == 0.0f) return target;
    return current + d / m * max_delta;
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
    // A product applies its right-hand factor first, which is why z stands last.
    auto axis = [](float deg, Vector3 a) { return AngleAxis(deg, a); };
    // z first, then x, then y.
    return axis(ey, Vector3::up()) * axis(ex, Vector3::right()) * axis(ez, Vector3::forward());
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 n = axis.normalized();
    // normalized() returns an exact zero for a short axis, so comparing with 0 is reliable.
    if (n.sqrMagnitude() == 0.0f) return identity();
    // Quaternions hold half the angle: 90 degrees about up gives y = w = 0.7071.
    float h = degrees * mathf::kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f.sqrMagnitude() == 0.0f) return identity();
    // In this left-handed frame up x forward is right; swapping the operands would mirror the
    // result.
    Vector3 r = Vector3::Cross(up, f);
    if (r.sqrMagnitude() < 1e-12f) {
        // Forward parallel to up: any right-hand axis will do; keep it stable.
        r = Vector3::Cross(std::fabs(f.z) < 0.9f ? Vector3::forward() : Vector3::right(), f);
    }
    r = r.normalized();
    Vector3 u = Vector3::Cross(f, r);
    // Rotation matrix columns r, u, f to a quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by the component it expects to be large, which keeps s away from zero. A
    // half turn about y has trace -1 and takes the m11 branch: s = 4, y = 1.
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::normalized() const {
    float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
    t = mathf::Clamp01(t);
    // q and -q are the same rotation; flipping one makes the blend take the short way.
    if (Dot(a, b) < 0) b = {-b.x, -b.y, -b.z, -b.w};
    return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                      a.w + (b.w - a.w) * t}
        .normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = mathf::Clamp01(t);
    float c = Dot(a, b);
    if (c < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    // sin(theta) nears zero here and would ruin the weights below, while a normalized straight
    // blend is almost the same arc.
    if (c > 0.9995f) return Lerp(a, b, t);
    float theta = std::acos(c);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    return Quaternion{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb,
                      a.w * wa + b.w * wb}
        .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    float d = std::fabs(Dot(a.normalized(), b.normalized()));
    // Returns an exact zero, which RotateTowards tests before it divides by the angle.
    if (d > 1.0f - 1e-6f) return 0.0f;
    return 2.0f * std::acos(d) * mathf::kRad2Deg;
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float max_degrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // With 90 degrees to go and 30 allowed, t is 1/3. Slerp clamps a negative t to 0, so a
    // negative limit stays put.
    return Slerp(from, to, std::min(1.0f, max_degrees / angle));
}

Quaternion Quaternion::operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    // Rotates without building a matrix; the formula holds for unit quaternions only.
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
}

Vector3 Quaternion::eulerAngles() const {
    // Inverse of Euler(): q = qy * qx * qz.
    Quaternion q = normalized();
    float sinx = 2.0f * (q.w * q.x - q.y * q.z);
    float ex, ey, ez;
    // The limit is reached about a quarter of a degree short of vertical, where y and z turn about
    // nearly the same axis and cannot be told apart.
    if (std::fabs(sinx) >= 0.99999f) {
        ex = std::copysign(90.0f, sinx);
        // Gimbal lock: fold the whole turn about the vertical into y.
        ez = 0.0f;
        ey = 2.0f * std::atan2(q.y, q.w) * mathf::kRad2Deg;
    } else {
        ex = std::asin(sinx) * mathf::kRad2Deg;
        ey = std::atan2(2.0f * (q.w * q.y + q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) *
             mathf::kRad2Deg;
        ez = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) *
             mathf::kRad2Deg;
    }
    // Brings an angle into [0, 360), so -90 reads 270. The last test turns a tiny negative left by
    // rounding into 0 instead of 359.9999.
    auto wrap = [](float a) {
        a = std::fmod(a, 360.0f);
        if (a < 0) a += 360.0f;
        if (a >= 360.0f - 1e-4f) a = 0.0f;
        return a;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

Color Color::Lerp(Color a, Color b, float t) {
    t = mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

}  // namespace platform
