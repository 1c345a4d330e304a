/*
 * Converts the variant argument to the type a handler wants by testing the held alternatives in
 * turn. Text is never parsed into a number or flag, so the string "5" reads as 0, 0.0f or false.
 */
#include "platform/core/value.h"

#include "platform/services/log.h"

namespace platform {

int value_as_int(const Value& v) {
    if (auto* i = std::get_if<int>(&v)) return *i;
    // The cast drops the fraction toward zero: 2.9f gives 2, -2.9f gives -2.
    if (auto* f = std::get_if<float>(&v)) return static_cast<int>(*f);
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    return 0;
}

float value_as_float(const Value& v) {
    if (auto* f = std::get_if<float>(&v)) return *f;
    if (auto* i = std::get_if<int>(&v)) return static_cast<float>(*i);
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1.0f : 0.0f;
    return 0.0f;
}

bool value_as_bool(const Value& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    if (auto* i = std::get_if<int>(&v)) return *i != 0;
    if (auto* f = std::get_if<float>(&v)) return *f != 0.0f;
    return false;
}

std::string value_as_string(const Value& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    // Caught before describe(), which would turn a missing argument into the text "none"; held
    // text likewise returns above, without the quotes describe() adds.
    if (std::holds_alternative<std::monostate>(v)) return {};
    return describe(v);
}

std::string describe(const Value& v) {
    struct {
        std::string operator()(std::monostate) const { return "none"; }
        std::string operator()(int i) const { return format_number(i); }
        std::string operator()(float f) const { return format_number(f); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    } visitor;
    return std::visit(visitor, v);
}

}  // namespace platform
