// Numbers to and from text: the same results as the standard library's floating-point
// from_chars and to_chars, which some targets lack. Where the standard ones are there, a sweep of
// random bit patterns compares the two.

#include "platform/core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace coretest {
namespace {

using platform::read_number;
using platform::shortest_text;

TEST(NumberText, ShortestTextOfDoubles) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.3, "0.3"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.0, "123456"},
        {1e16, "1e+16"},
        {1e21, "1e+21"},
        {123456789012345680.0, "123456789012345680"},  // plain is as short as scientific
        {0.001, "0.001"},
        {0.0001, "1e-04"},  // scientific is shorter
        {1.5e-7, "1.5e-07"},
        {1e100, "1e+100"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortest_text(c.v), c.text) << c.text;
}

TEST(NumberText, ShortestTextOfFloatsUsesTheFloatsDigits) {
    EXPECT_EQ(shortest_text(0.1f), "0.1");
    EXPECT_EQ(shortest_text(16777216.0f), "16777216");
    EXPECT_EQ(shortest_text(3.4028235e38f), "3.4028235e+38");
    EXPECT_EQ(shortest_text(-1.0e-3f), "-0.001");
    EXPECT_EQ(shortest_text(1.17549435e-38f), "1.1754944e-38");
}

TEST(NumberText, ReadsTheGeneralFormat) {
    const struct {
        const char* text;
        std::errc ec;
        size_t used;  // characters taken
        double value;
    } cases[] = {
        {"1.5", std::errc(), 3, 1.5},
        {"-0.25e2", std::errc(), 7, -25.0},
        {"12abc", std::errc(), 2, 12.0},
        {"1e", std::errc(), 1, 1.0},  // an exponent without digits is not taken
        {".5", std::errc(), 2, 0.5},
        {"0", std::errc(), 1, 0.0},
        {"0e999", std::errc(), 5, 0.0},
        {"inf", std::errc(), 3, std::numeric_limits<double>::infinity()},
        {"-Infinity", std::errc(), 9, -std::numeric_limits<double>::infinity()},
        {"1e999", std::errc::result_out_of_range, 5, 7.0},  // value left as it was
        {"-1e999", std::errc::result_out_of_range, 6, 7.0},
        {"1e-999", std::errc::result_out_of_range, 6, 7.0},
        {"+1", std::errc::invalid_argument, 0, 7.0},
        {" 1", std::errc::invalid_argument, 0, 7.0},
        {"", std::errc::invalid_argument, 0, 7.0},
        {"-", std::errc::invalid_argument, 0, 7.0},
        {"x", std::errc::invalid_argument, 0, 7.0},
    };
    for (const auto& c : cases) {
        double v = 7.0;
        const size_t n = std::strlen(c.text);
        const auto r = read_number(c.text, c.text + n, v);
        EXPECT_EQ(r.ec, c.ec) << c.text;
        if (c.ec != std::errc::invalid_argument) {
            EXPECT_EQ(static_cast<size_t>(r.ptr - c.text), c.used) << c.text;
        }
        EXPECT_EQ(v, c.value) << c.text;
    }
    float f = 0;
    const char big[] = "1e39";  // beyond a float, not a double
    EXPECT_EQ(read_number(big, big + 4, f).ec, std::errc::result_out_of_range);
    const char nan[] = "nan";
    EXPECT_EQ(read_number(nan, nan + 3, f).ec, std::errc());
    EXPECT_TRUE(std::isnan(f));
}

#if defined(__cpp_lib_to_chars)
// Random bit patterns of every exponent: the same text as std::to_chars, and it reads back as
// std::from_chars reads it.
template <class T, class Bits>
void compare_with_the_standard_library(int count) {
    std::mt19937_64 random(27);
    for (int i = 0; i < count; ++i) {
        const Bits bits = static_cast<Bits>(random());
        T v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isnan(v)) continue;
        char buf[64];
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        const std::string expected(buf, end);
        ASSERT_EQ(shortest_text(v), expected);
        T mine{}, theirs{};
        const auto a = read_number(buf, end, mine);
        const auto b = std::from_chars(buf, end, theirs);
        ASSERT_EQ(a.ec, b.ec) << expected;
        ASSERT_EQ(a.ptr, b.ptr) << expected;
        ASSERT_EQ(mine, theirs) << expected;
    }
}

TEST(NumberText, MatchesTheStandardLibrary) {
    compare_with_the_standard_library<double, uint64_t>(200000);
    compare_with_the_standard_library<float, uint32_t>(200000);
}
#endif

}  // namespace
}  // namespace coretest
