#include "platform/services/log.h"

#include <algorithm>
#include <charconv>

namespace platform {

void Log::write(std::string_view text) {
    lines_.push_back({clock_ ? clock_() : 0.0, std::string(text)});
    if (sink_) sink_(lines_.back());
}

int Log::count(std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(),
                                          [&](const LogLine& l) { return l.text == text; }));
}

namespace {
template <class T>
std::string shortest(T v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
}  // namespace

std::string format_number(double v) {
    return shortest(v);
}
std::string format_number(float v) {
    return shortest(v);
}
std::string format_number(int v) {
    return shortest(v);
}

}  // namespace platform
