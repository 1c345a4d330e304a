#include "platform/core/number_text.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace platform {

namespace {

template <class T>
std::from_chars_result read(const char* first, const char* last, T& value) {
    T v{};
    const auto r = fast_float::from_chars(first, last, v);
    if (r.ec != std::errc()) return {r.ptr, r.ec};
    // fast_float gives infinity or zero where the text lies beyond the type (subnormal values are
    // held); std::from_chars calls that out of range. Text of "inf" or of zero digits is what it
    // says.
    const std::string_view text(first, static_cast<size_t>(r.ptr - first));
    const bool spelled_inf = text.find_first_of("iI") != std::string_view::npos;
    const size_t mantissa_end = text.find_first_of("eE");
    const bool zero_digits =
        text.substr(0, mantissa_end).find_first_of("123456789") == std::string_view::npos;
    if ((std::isinf(v) && !spelled_inf) || (v == 0 && !zero_digits))
        return {r.ptr, std::errc::result_out_of_range};
    value = v;
    return {r.ptr, std::errc()};
}

// The fewest significant digits in scientific notation ("d.ddde+XX") that read back as `v`.
template <class T>
std::string fewest_digits(T v) {
    char buf[40];
    for (int digits = 1; digits <= std::numeric_limits<T>::max_digits10; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(v));
        T back{};
        fast_float::from_chars(buf, buf + std::char_traits<char>::length(buf), back);
        if (back == v) break;
    }
    return buf;
}

template <class T>
std::string shortest(T v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    const std::string sci = fewest_digits(v < 0 ? -v : v);  // "d.ddde+XX" or "de+XX"
    const size_t e_at = sci.find('e');
    std::string digits = sci.substr(0, e_at);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    const int exponent = std::atoi(sci.c_str() + e_at + 1);
    const int n = static_cast<int>(digits.size());

    // Scientific: the digits with a point after the first, an exponent of two digits at least.
    std::string scientific = digits.substr(0, 1);
    if (n > 1) scientific += "." + digits.substr(1);
    const std::string exponent_digits = std::to_string(std::abs(exponent));
    scientific += exponent < 0 ? "e-" : "e+";
    if (exponent_digits.size() < 2) scientific += '0';
    scientific += exponent_digits;
    // Plain: the digits placed by the exponent, padded with zeros.
    std::string plain;
    if (exponent >= n - 1) {
        // A whole number: all of its digits, exact (as long as the shortest digits padded).
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(v < 0 ? -v : v));
        plain = whole;
    } else if (exponent >= 0)
        plain = digits.substr(0, static_cast<size_t>(exponent) + 1) + "." +
                digits.substr(static_cast<size_t>(exponent) + 1);
    else
        plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;

    const std::string& best = plain.size() <= scientific.size() ? plain : scientific;
    return v < 0 ? "-" + best : best;
}

}  // namespace

std::from_chars_result read_number(const char* first, const char* last, double& value) {
    return read(first, last, value);
}
std::from_chars_result read_number(const char* first, const char* last, float& value) {
    return read(first, last, value);
}

std::string shortest_text(double v) {
    return shortest(v);
}
std::string shortest_text(float v) {
    return shortest(v);
}

}  // namespace platform
