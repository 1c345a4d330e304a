#pragma once
// Floating-point numbers to and from text, the same on every target. The standard library's
// floating-point from_chars and to_chars are not in every one the game builds with (libc++ 13
// lacks both), so these take their place, with their results.

#include <charconv>
#include <string>

namespace platform {

// Reads a number as std::from_chars does in its general format: an optional '-', digits with an
// optional point and exponent, or inf, infinity or nan; no leading '+' or space. A value beyond
// the type's range, or so small that it reads as zero without being zero, is
// errc::result_out_of_range and leaves `value` as it was.
std::from_chars_result read_number(const char* first, const char* last, double& value);
std::from_chars_result read_number(const char* first, const char* last, float& value);

// The shortest text that reads back as `v`, written as std::to_chars(v) writes it: plain or with
// an exponent, whichever is shorter (plain on a tie); "inf", "-inf", "nan".
std::string shortest_text(double v);
std::string shortest_text(float v);

}  // namespace platform
