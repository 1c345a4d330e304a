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

}  // namespace app
