// Bounded values: the clamping order, the setters that clamp and the one that does not, value
// semantics of the operators and 32-bit wrapping.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera/limited_values.h"

namespace {

using game::LimitedFloat;
using game::LimitedInt;

// Below-min is tested before above-max, which only matters once min exceeds max. With limits 5..2,
// assigning 3 gives 5 because 3 is below min, while assigning 5 is not below min but is above max,
// so it gives 2.
TEST(LimitedFloat, CurrentIsClampedLowerBoundFirst) {
    struct Case {
        float min, max, assigned, stored;
    };
    const Case cases[] = {
        {1, 10, 12, 10},
        {1, 10, 0.5f, 1},
        {1, 10, 4, 4},
        {1, 10, 1, 1},
        {1, 10, 10, 10},
        // min above max (set through Min or the three-value constructor): below min gives min,
        // everything else gives max.
        {5, 2, 0, 5},
        {5, 2, 9, 2},
        {5, 2, 3, 5},
        {5, 2, 5, 2},
    };
    for (const Case& c : cases) {
        // The starting value 3 is not the stored result of any row, so a setter that did nothing
        // would fail in each case.
        LimitedFloat f(3, c.min, c.max);
        f.set_Current(c.assigned);
        EXPECT_EQ(f.Current(), c.stored)
            << "limits " << c.min << ".." << c.max << " assigned " << c.assigned;
        // Reading the limits back shows that clamping does not swap or repair an inverted pair
        // such as 5..2.
        EXPECT_EQ(f.Min(), c.min);
        EXPECT_EQ(f.Max(), c.max);
    }
}

// NaN compares false with both limits, so neither bound replaces it. The check uses isnan because
// NaN is not equal even to itself.
TEST(LimitedFloat, NaNIsStoredUnchanged) {
    LimitedFloat f(3, 1, 10);
    f.set_Current(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(f.Current()));
}

TEST(LimitedFloat, ThreeValueConstructorStoresAsGiven) {
    LimitedFloat f(20, 1, 10);
    EXPECT_EQ(f.Current(), 20);
    LimitedFloat inverted(0, 8, 2);
    EXPECT_EQ(inverted.Min(), 8);
    EXPECT_EQ(inverted.Max(), 2);
    EXPECT_EQ(inverted.Current(), 0);
    // Assigning the value to itself is not a no-op here: the constructor left 20 outside 1..10,
    // and passing it through the setter brings it to 10.
    f.set_Current(f.Current());
    EXPECT_EQ(f.Current(), 10) << "the next assignment through Current clamps";
}

TEST(LimitedFloat, MinSetterTouchesNothingElse) {
    LimitedFloat f(3, 1, 10);
    f.set_Min(8);
    EXPECT_EQ(f.Current(), 3);
    EXPECT_EQ(f.Max(), 10);
    // Assigning the same 3 again now yields 8, since only the Current setter applies the new
    // minimum.
    f.set_Current(3);
    EXPECT_EQ(f.Current(), 8);
}

TEST(LimitedFloat, MaxNeverDropsBelowMin) {
    LimitedFloat f(3, 1, 10);
    // The request for 0.5 is raised to Min, leaving limits 1..1 with Current still 3. Had this
    // call clamped Current, the last check would see 1, because widening Max again cannot bring
    // the 3 back.
    f.set_Max(0.5f);
    EXPECT_EQ(f.Max(), 1);
    f.set_Max(std::numeric_limits<float>::infinity());
    EXPECT_EQ(f.Max(), std::numeric_limits<float>::max());
    EXPECT_EQ(f.Current(), 3) << "Max does not re-clamp current";
}

TEST(LimitedFloat, OperatorsReturnClampedCopiesAndLeaveTheLeftOperand) {
    const LimitedFloat f(3, 1, 10);
    // The sum is 13 and clamps to 10, the difference is -2 and clamps to 1; both results carry the
    // limits of the left operand.
    LimitedFloat sum = f + 10;
    LimitedFloat diff = f - 5;
    EXPECT_EQ(sum.Current(), 10);
    EXPECT_EQ(diff.Current(), 1);
    EXPECT_EQ(f.Current(), 3);
    EXPECT_EQ(sum.Min(), 1);
    EXPECT_EQ(sum.Max(), 10);
    EXPECT_EQ((f + 2.5f).Current(), 5.5f);
}

TEST(LimitedFloat, OneValueConstructorSpansTheType) {
    LimitedFloat f(7.5f);
    // The lower limit is the lowest finite float, not the smallest positive one and not minus
    // infinity.
    EXPECT_EQ(f.Min(), -3.4028235e38f);
    EXPECT_EQ(f.Max(), 3.4028235e38f);
    EXPECT_EQ(f.Current(), 7.5f);
}

TEST(LimitedInt, OneValueConstructorSpansTheType) {
    LimitedInt i(7);
    // The LL suffix keeps the literal wide enough: 2147483648 does not fit in 32 bits before the
    // minus sign is applied.
    EXPECT_EQ(i.Min(), -2147483648LL);
    EXPECT_EQ(i.Max(), 2147483647);
    EXPECT_EQ(i.Current(), 7);
}

TEST(LimitedInt, SameClampingRulesAsFloat) {
    struct Case {
        int32_t min, max, assigned, stored;
    };
    const Case cases[] = {
        {1, 10, 12, 10}, {1, 10, 0, 1}, {1, 10, 4, 4}, {5, 2, 0, 5}, {5, 2, 9, 2}};
    for (const Case& c : cases) {
        LimitedInt v(3, c.min, c.max);
        v.set_Current(c.assigned);
        EXPECT_EQ(v.Current(), c.stored) << c.min << ".." << c.max << " <- " << c.assigned;
    }
    LimitedInt m(3, 1, 10);
    m.set_Min(8);
    EXPECT_EQ(m.Current(), 3);
    // Max cannot go below the Min of 8 set just before, so asking for 2 gives 8.
    m.set_Max(2);
    EXPECT_EQ(m.Max(), 8);
}

TEST(LimitedInt, OperatorsWrapBeforeClamping) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        const char* what;
        LimitedInt lhs;
        bool add;
        int32_t rhs, expected;
    };
    // The limits see the wrapped number, not the true sum. With limits 0..kMax, kMax + 1 becomes
    // kMin, which is below 0 and so yields 0; a saturating sum would yield kMax instead.
    const Case cases[] = {
        {"full range, max + 1 wraps to min", LimitedInt(kMax), true, 1, kMin},
        {"full range, min - 1 wraps to max", LimitedInt(kMin), false, 1, kMax},
        {"limited: wrapped sum is below min, so min", LimitedInt(kMax, 0, kMax), true, 1, 0},
        {"limited: wrapped difference is above max", LimitedInt(kMin, kMin, 0), false, 1, 0},
        {"plain sum clamped to max", LimitedInt(3, 1, 10), true, 10, 10},
        {"plain difference clamped to min", LimitedInt(3, 1, 10), false, 5, 1},
    };
    for (const Case& c : cases) {
        LimitedInt result = c.add ? c.lhs + c.rhs : c.lhs - c.rhs;
        EXPECT_EQ(result.Current(), c.expected) << c.what;
    }
    // The sum is discarded on purpose: Current staying 3 instead of becoming 7 shows that + does
    // not work in place.
    const LimitedInt left(3, 1, 10);
    (void)(left + 4);
    EXPECT_EQ(left.Current(), 3);
}

}  // namespace
