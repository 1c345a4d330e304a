#pragma once
// Numbers that carry their own limits: assigning through Current (or Max) keeps them inside.
// Plain value records, stored field by field in scene data ("min", "max", "current").

#include <cstdint>
#include <limits>

namespace game {

// ---------------------------------------------------------------------------------------------
// LimitedFloat
// ---------------------------------------------------------------------------------------------

class LimitedFloat {
  public:
    // Full range of the type around a start value of 0 (needed by scene data and containers).
    LimitedFloat() : LimitedFloat(0.0f) {}
    // min and max span the whole range of float.
    explicit LimitedFloat(float argStartValue);
    // Stored as given: the start value is not clamped and argMin may exceed argMax.
    LimitedFloat(float argStartValue, float argMin, float argMax);
    LimitedFloat(const LimitedFloat& argCopy) = default;
    LimitedFloat& operator=(const LimitedFloat&) = default;

    float Min() const { return min; }
    // Stored unchanged; max and current are left alone.
    void set_Min(float value) { min = value; }
    float Max() const { return max; }
    // Clamped to [min, largest float], so max never drops below the min of the moment.
    void set_Max(float value);
    float Current() const { return current; }
    // Clamped to [min, max], lower bound tested first; NaN passes through unchanged.
    void set_Current(float value);

    // Value semantics: a clamped copy, the left operand is untouched.
    friend LimitedFloat operator+(const LimitedFloat& argLHS, float argRHS);
    friend LimitedFloat operator-(const LimitedFloat& argLHS, float argRHS);

    // Scene data stores the three numbers raw, like the three-value constructor.
    template <class V>
    void fields(V& v) {
        v("min", min);
        v("max", max);
        v("current", current);
    }

  private:
    float min;
    float max;
    float current;
};

// ---------------------------------------------------------------------------------------------
// LimitedInt: the same rules for 32-bit signed integers
// ---------------------------------------------------------------------------------------------

class LimitedInt {
  public:
    LimitedInt() : LimitedInt(0) {}
    explicit LimitedInt(int32_t argStartValue);
    LimitedInt(int32_t argStartValue, int32_t argMin, int32_t argMax);
    LimitedInt(const LimitedInt& argCopy) = default;
    LimitedInt& operator=(const LimitedInt&) = default;

    int32_t Min() const { return min; }
    void set_Min(int32_t value) { min = value; }
    int32_t Max() const { return max; }
    void set_Max(int32_t value);
    int32_t Current() const { return current; }
    void set_Current(int32_t value);

    // The sum or difference wraps like 32-bit two's complement, then is clamped.
    friend LimitedInt operator+(const LimitedInt& argLHS, int32_t argRHS);
    friend LimitedInt operator-(const LimitedInt& argLHS, int32_t argRHS);

    template <class V>
    void fields(V& v) {
        v("min", min);
        v("max", max);
        v("current", current);
    }

  private:
    int32_t min;
    int32_t max;
    int32_t current;
};

}  // namespace game
