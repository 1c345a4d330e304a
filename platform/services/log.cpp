/*
 * Keeps log lines in memory and hands each new one to a sink, if one is attached. Control
 * characters are escaped before a line is stored, so the sink and the counting see the same
 * one-line text. Small helpers turn numbers into text.
 */
#include "platform/services/log.h"

#include <algorithm>

#include "platform/core/number_text.h"

namespace platform {

namespace {
// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, don't turn negative and
// count as control characters.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Escapes control characters, and backslashes when `backslashes` is set.
std::string escaped(std::string_view text, bool backslashes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' && backslashes) {
            out += "\\\\";
        } else if (!is_control(c)) {
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Two digits, high half first: byte 0x1b becomes \x1b.
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}
}  // namespace

// Doubling backslashes keeps a typed \n distinct from a real newline.
std::string escape_text(std::string_view text) {
    return escaped(text, true);
}

void Log::attach(Sink sink) {
    // Replays earlier lines in order, so a late sink misses nothing.
    for (const LogLine& line : lines_)
        sink(line);
    sink_ = std::move(sink);
}

void Log::write(std::string_view text) {
    // Backslashes are the caller's (a message of our own may hold one); control characters
    // never stay, whoever forgot to escape them.
    const bool clean = std::none_of(
        text.begin(), text.end(), [](char c) { return is_control(static_cast<unsigned char>(c)); });
    lines_.push_back({clock_ ? clock_() : 0.0, clean ? std::string(text) : escaped(text, false)});
    if (sink_) sink_(lines_.back());
}

// Matches whole lines as stored: text written with a newline is found only by its escaped form.
int Log::count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const LogLine& l) { return l.text == text; }));
}

std::string format_number(double v) {
    return shortest_text(v);
}
std::string format_number(float v) {
    return shortest_text(v);
}
std::string format_number(int v) {
    return std::to_string(v);
}

}  // namespace platform
