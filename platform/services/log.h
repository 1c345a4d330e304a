#pragma once
// The debug log: one plain-text line per message. Tests read the captured lines; the executable
// prints each one prefixed with the scaled game time.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LogLine {
    double time = 0;  // scaled game time when it was written
    std::string text;
};

class Log {
  public:
    using Sink = std::function<void(const LogLine&)>;

    void write(std::string_view text);
    // Lines written so far, in order.
    const std::vector<LogLine>& lines() const { return lines_; }
    // How many lines equal `text` exactly.
    int count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) > 0; }
    void clear() { lines_.clear(); }
    // Called for each new line, after it is stored (the executable prints there).
    void set_sink(Sink sink) { sink_ = std::move(sink); }
    // Where line times come from; the engine points it at its scaled clock.
    void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }

  private:
    std::vector<LogLine> lines_;
    Sink sink_;
    std::function<double()> clock_;
};

// A number in the shortest text that reads back to the same value ("1.02", "60").
std::string format_number(double v);
std::string format_number(float v);
std::string format_number(int v);

}  // namespace platform
