#pragma once
// JSON text to a document, never throwing: every failure of the JSON library (bad syntax, a number
// beyond double range such as 1e999, bad UTF-8) comes back as one error naming where it is.

#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace platform {

struct JsonTextError {
    size_t line = 0, column = 0;  // 1-based: the start of the token the library could not take
    // The path of the value being read ("objects/2/name"), or empty; escaped as escape_text
    // does, so a key holding a newline cannot break a message in two.
    std::string key;
    std::string message;  // the library's reason, without its "[json.exception...]" tag
    // "invalid JSON at "KEY": MESSAGE" (the key part only when known); callers put the file and
    // the line and column in front, in their own style.
    std::string what() const;
};

// Parses `text` (comments allowed) into `out`. Returns the error on failure, leaving `out` as it
// was.
std::optional<JsonTextError> parse_json_text(const std::string& text, nlohmann::json& out);

// `d` as a float: values beyond float range become infinities of their sign (a plain cast is
// undefined there).
float to_float(double d);

}  // namespace platform
