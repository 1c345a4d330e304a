#pragma once
// Helpers for the files that register scenario step kinds and conditions (scenario_ui.cpp,
// scenario_checks.cpp, scenario_world.cpp): the shared shape checks and texts.

#include <functional>
#include <string>

#include "app/scenario.h"

namespace app {

// A JSON value as a message shows it.
std::string show(const Json& j);
// Whether every element of an array is a number.
bool all_numbers(const Json& j);
// Checks a condition's shape (its kind, modifiers and operand); empty when it is good.
std::string validate_condition(const Json& cond);
// A step's operand that names an object (a string), then `more`'s checks, if any.
std::function<std::string(const Json&)> takes_path(const std::string& verb,
                                                   std::function<std::string(const Json&)> more);
// A condition's operand of one type (a string), and the modifiers `more` checks it needs.
std::function<std::string(const Json&)> takes_string(
    const std::string& kind, std::function<std::string(const Json&)> more = nullptr);
// A file name a screenshot may take: no folder, no way out of the screenshot folder.
bool plain_file_name(const std::string& name);

// The longest wait a step may ask for, in seconds: a day.
inline constexpr double kLongestWait = 86400;
// Whether `j` is a number of seconds from 0 to kLongestWait (a "seconds" step, a "timeout").
bool is_wait(const Json& j);
// The frames of `dt` that `seconds` take, rounded to the nearest or up, never below 0 nor past
// what a long holds.
long frames_in(double seconds, double dt, bool round_up);

}  // namespace app
