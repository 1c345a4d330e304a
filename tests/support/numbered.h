#pragma once
// A name with a number after it, "N" and 12 -> "N12".
//
// Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false positive) on "N" +
// std::to_string(i), which inserts the literal in front of the number's string.

#include <string>
#include <string_view>

namespace test_support {

inline std::string Numbered(std::string_view prefix, long long number) {
    std::string name(prefix);
    name += std::to_string(number);
    return name;
}

}  // namespace test_support
