/*
 * Small value types for positions, rotations, screen rectangles and colours, with the scalar
 * helpers they share. Their simple arithmetic is inline, and the routines with special cases are
 * only declared here. Default values are usable as they stand: zero vectors, the identity
 * rotation, an empty rectangle and opaque black. Equality compares components exactly, which lets
 * callers detect any change but makes it unfit for comparing computed results within a tolerance.
 */
#pragma once
// Vector and rotation arithmetic for the scene: left-handed, y up, z forward, angles in degrees
// wherever a person reads them.

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

// ---------------------------------------------------------------------------------------------
// Scalars
// ---------------------------------------------------------------------------------------------

namespace mathf {
inline constexpr float kPi = 3.14159265358979323846f;
// Multiply by this to go from degrees, used in the interfaces, to the radians that sin and cos
// take.
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;
inline constexpr float kEpsilon = 1e-5f;

// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}
inline float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
// t is held to [0, 1], so t = 1.5 between 0 and 10 gives 10, where LerpUnclamped gives 15.
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}
inline float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Signed shortest difference between two angles in degrees, in [-180, 180).
float DeltaAngle(float current, float target);
// Turns the short way round. The result is not wrapped: halfway from 350 to 10 is 360.
float LerpAngle(float a, float b, float t);
// Steps by at most max_delta and lands exactly on the target once it is within reach.
float MoveTowards(float current, float target, float max_delta);
}  // namespace mathf

// ---------------------------------------------------------------------------------------------
// Vectors
// ---------------------------------------------------------------------------------------------

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

    Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    Vector2 operator-() const { return {-x, -y}; }
    Vector2 operator*(float s) const { return {x * s, y * s}; }
    Vector2 operator/(float s) const { return {x / s, y / s}; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    // Exact comparison: 0 equals -0, and a vector holding a NaN is not equal even to itself.
    bool operator==(const Vector2&) const = default;

    float magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 one() { return {1, 1, 1}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 down() { return {0, -1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 back() { return {0, 0, -1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }
    static constexpr Vector3 left() { return {-1, 0, 0}; }

    Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    // The divisor is not tested; normalized() checks the length before it gets here.
    Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    bool operator==(const Vector3&) const = default;

    // Saves the square root where only an order or a near-zero test is needed.
    float sqrMagnitude() const { return x * x + y * y + z * z; }
    float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Unit vector in the same direction, or zero for a vector too short to have one.
    Vector3 normalized() const;

    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // right x up gives forward. Swapping the operands flips the sign.
    static Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    // Component by component, as an object's scale is applied to a local offset.
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) {
        return LerpUnclamped(a, b, mathf::Clamp01(t));
    }
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
    // Spherical interpolation of directions: direction and length are interpolated separately.
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    // Moves along the straight line by at most max_delta and returns the target itself on arrival.
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float max_delta);
    // Angle between two vectors in degrees, 0 when either is zero.
    static float Angle(Vector3 a, Vector3 b);
};

// Lets the scalar stand on the left as well.
inline Vector3 operator*(float s, Vector3 v) {
    return v * s;
}

// ---------------------------------------------------------------------------------------------
// Rotations
// ---------------------------------------------------------------------------------------------

struct Quaternion {
    // The default is the identity; four zeros would be no rotation at all.
    float x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {0, 0, 0, 1}; }
    // Rotation by z degrees about z, then x about x, then y about y (the scene files' order).
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
    // The axis need not be of unit length. One too short to normalize gives the identity.
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    // Rotation whose forward is `forward` and whose up is as close to `up` as it can be; the
    // identity for a zero forward.
    static Quaternion LookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // Turns at an even rate along the shorter arc; t is clamped to [0, 1].
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    // Blends the components and normalizes, which is cheaper than Slerp but turns at an uneven
    // rate over wide angles.
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    // The conjugate, which is the inverse only for a unit quaternion.
    static Quaternion Inverse(Quaternion q) { return {-q.x, -q.y, -q.z, q.w}; }
    // For unit quaternions this is the cosine of half the angle between them. A negative value
    // means that one should be negated to blend the short way.
    static float Dot(Quaternion a, Quaternion b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees between two rotations.
    static float Angle(Quaternion a, Quaternion b);
    // Turns by at most max_degrees and does not pass `to`.
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float max_degrees);

    // Falls back to the identity when the length is practically zero.
    Quaternion normalized() const;
    // Euler angles in degrees, each in [0, 360).
    Vector3 eulerAngles() const;

    // a * b applies b first and then a, so a parent's rotation stands on the left.
    Quaternion operator*(Quaternion o) const;
    // Rotates a vector; expects a unit quaternion, as it does not normalize.
    Vector3 operator*(Vector3 v) const;
    // Compares components, so q and -q differ here although they turn alike.
    bool operator==(const Quaternion&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Rectangles and colours
// ---------------------------------------------------------------------------------------------

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vector2 center() const { return {x + width / 2, y + height / 2}; }
    // The left and top edges count and the right and bottom ones do not, so a point on the border
    // of two adjoining rectangles lies in one of them. A zero or negative size contains nothing.
    bool Contains(Vector2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
    bool operator==(const Rect&) const = default;
};

struct Color {
    // White is 1 in each component. Nothing here clamps values outside 0 to 1.
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    // Blends alpha along with the colours, with t clamped to [0, 1].
    static Color Lerp(Color a, Color b, float t);
    bool operator==(const Color&) const = default;
};

}  // namespace platform
