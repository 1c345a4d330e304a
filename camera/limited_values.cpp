#include "camera/limited_values.h"

namespace game {

namespace {
// Lower bound first: with lo > hi, values below lo give lo and every other value gives hi.
// A NaN fails both comparisons and is returned as it came.
template <class T>
T clamp_low_first(T value, T lo, T hi) {
    if (value < lo) return lo;
    if (value > hi) return hi;
    return value;
}

// Signed overflow is undefined; the same bits come out of unsigned arithmetic, and since C++20
// converting them back to int32_t is defined as modular.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
}  // namespace

// --- LimitedFloat ----------------------------------------------------------------------------

LimitedFloat::LimitedFloat(float argStartValue)
    : min(std::numeric_limits<float>::lowest()),
      max(std::numeric_limits<float>::max()),
      current(argStartValue) {}

LimitedFloat::LimitedFloat(float argStartValue, float argMin, float argMax)
    : min(argMin), max(argMax), current(argStartValue) {}

void LimitedFloat::set_Max(float value) {
    max = clamp_low_first(value, min, std::numeric_limits<float>::max());
}

void LimitedFloat::set_Current(float value) {
    current = clamp_low_first(value, min, max);
}

LimitedFloat operator+(const LimitedFloat& argLHS, float argRHS) {
    LimitedFloat result(argLHS);
    result.set_Current(argLHS.current + argRHS);
    return result;
}

LimitedFloat operator-(const LimitedFloat& argLHS, float argRHS) {
    LimitedFloat result(argLHS);
    result.set_Current(argLHS.current - argRHS);
    return result;
}

// --- LimitedInt ------------------------------------------------------------------------------

LimitedInt::LimitedInt(int32_t argStartValue)
    : min(std::numeric_limits<int32_t>::min()),
      max(std::numeric_limits<int32_t>::max()),
      current(argStartValue) {}

LimitedInt::LimitedInt(int32_t argStartValue, int32_t argMin, int32_t argMax)
    : min(argMin), max(argMax), current(argStartValue) {}

void LimitedInt::set_Max(int32_t value) {
    max = clamp_low_first(value, min, std::numeric_limits<int32_t>::max());
}

void LimitedInt::set_Current(int32_t value) {
    current = clamp_low_first(value, min, max);
}

LimitedInt operator+(const LimitedInt& argLHS, int32_t argRHS) {
    LimitedInt result(argLHS);
    result.set_Current(wrapping_add(argLHS.current, argRHS));
    return result;
}

LimitedInt operator-(const LimitedInt& argLHS, int32_t argRHS) {
    LimitedInt result(argLHS);
    result.set_Current(wrapping_sub(argLHS.current, argRHS));
    return result;
}

}  // namespace game
