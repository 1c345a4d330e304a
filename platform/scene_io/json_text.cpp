#include "platform/scene_io/json_text.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/services/log.h"

namespace platform {
namespace {

using Json = nlohmann::json;

// 1-based line and column of a byte offset into `text`.
std::pair<size_t, size_t> line_column(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The library's message without its "[json.exception.xxx.nnn] " tag, and for parse errors
// without the "parse error at line L, column C: " preamble (we give the place ourselves).
std::string reason(const std::string& what) {
    std::string s = what;
    if (!s.empty() && s.front() == '[') {
        if (auto close = s.find("] "); close != std::string::npos) s = s.substr(close + 2);
    }
    if (s.rfind("parse error", 0) == 0) {
        if (auto colon = s.find(": "); colon != std::string::npos) s = s.substr(colon + 2);
    }
    return s;
}

// A second, reading-only pass after a failure: follows the keys and list indices down to the
// value where the library stopped. Every event but the error just keeps the path.
class PathFinder {
  public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return value(); }
    bool boolean(bool) { return value(); }
    bool number_integer(number_integer_t) { return value(); }
    bool number_unsigned(number_unsigned_t) { return value(); }
    bool number_float(number_float_t, const string_t&) { return value(); }
    bool string(string_t&) { return value(); }
    bool binary(binary_t&) { return value(); }
    bool start_object(size_t) { return open(false); }
    bool key(string_t& k) {
        frames_.back().key = k;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(true); }
    bool end_array() { return close(); }
    bool parse_error(size_t position, const std::string& token,
                     const nlohmann::detail::exception& ex) {
        // The library stops just past the last character it read. A number out of range is
        // pointed at from its first digit (its token is exactly the number's text).
        constexpr int kNumberOverflow = 406;
        const size_t back = ex.id == kNumberOverflow ? token.size() : 1;
        position_ = position >= back ? position - back : 0;
        failed_ = true;
        return false;
    }

    bool failed() const { return failed_; }
    size_t position() const { return position_; }
    std::string path() const {
        std::string p;
        for (const Frame& f : frames_) {
            std::string part = f.array ? std::to_string(f.index) : f.key;
            if (!f.array && part.empty()) break;  // between an object's keys
            p += (p.empty() ? "" : "/") + part;
        }
        return p;
    }

  private:
    struct Frame {
        bool array = false;
        size_t index = 0;
        std::string key;
    };
    // A finished value moves its list on to the next index, or leaves its object between keys.
    bool value() {
        if (frames_.empty()) return true;
        if (frames_.back().array)
            ++frames_.back().index;
        else
            frames_.back().key.clear();
        return true;
    }
    bool open(bool array) {
        frames_.push_back({array, 0, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        return value();
    }

    std::vector<Frame> frames_;
    size_t position_ = 0;
    bool failed_ = false;
};

}  // namespace

std::string JsonTextError::what() const {
    return "invalid JSON" + (key.empty() ? "" : " at \"" + key + "\"") + ": " + message;
}

std::optional<JsonTextError> parse_json_text(const std::string& text, Json& out) {
    std::string what;
    try {
        out = Json::parse(text, nullptr, /*allow_exceptions=*/true, /*ignore_comments=*/true);
        return std::nullopt;
    } catch (const Json::exception& e) {
        what = e.what();
    } catch (const std::exception& e) {  // allocation failures and the like
        what = e.what();
    }
    JsonTextError err;
    err.message = reason(what);
    PathFinder finder;
    try {
        Json::sax_parse(text, &finder, Json::input_format_t::json, /*strict=*/true,
                        /*ignore_comments=*/true);
    } catch (const std::exception&) {
        // The place stays unknown; the reason is enough.
    }
    auto [line, column] = line_column(text, finder.position());
    err.line = line;
    err.column = column;
    // The keys are the file's text: escaped, so a message naming them stays one line.
    if (finder.failed()) err.key = escape_text(finder.path());
    return err;
}

float to_float(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

}  // namespace platform
