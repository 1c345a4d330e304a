#pragma once
// The one argument a button, a message or a named routine may carry.

#include <string>
#include <variant>

namespace platform {

using Value = std::variant<std::monostate, int, float, bool, std::string>;

// Reading an argument as the type a handler takes. Numbers convert between int and float; a
// missing argument reads as the type's zero value.
int value_as_int(const Value& v);
float value_as_float(const Value& v);
bool value_as_bool(const Value& v);
std::string value_as_string(const Value& v);
// "none", "4", "0.5", "true", "\"text\"": how a value is written in messages and dumps.
std::string describe(const Value& v);

template <class T>
T value_as(const Value& v) {
    if constexpr (std::is_same_v<T, int>)
        return value_as_int(v);
    else if constexpr (std::is_same_v<T, float>)
        return value_as_float(v);
    else if constexpr (std::is_same_v<T, bool>)
        return value_as_bool(v);
    else
        return value_as_string(v);
}

}  // namespace platform
