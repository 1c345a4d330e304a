#pragma once
// The debug log: one plain-text line per message. Tests read the captured lines; the executable
// prints each one prefixed with the scaled game time.
//
// A line is always one line: control characters in a message (a newline in a feed's URL, say)
// are written as escapes, so text from outside can never forge a line of its own. Callers that
// put outside text into a message pass it through escape_text first, which escapes backslashes
// too, so what reaches the log reads back unambiguously.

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

    // Stores `text` as one line; control characters in it are escaped as escape_text does.
    void write(std::string_view text);
    // Lines written so far, in order.
    const std::vector<LogLine>& lines() const { return lines_; }
    // How many lines equal `text` exactly.
    int count(std::string_view text) const;
    bool contains(std::string_view text) const { return count(text) > 0; }
    void clear() { lines_.clear(); }
    // Called for each new line, after it is stored (the executable prints there).
    void set_sink(Sink sink) { sink_ = std::move(sink); }
    // set_sink, after handing `sink` every line stored so far: lines written before any output
    // was attached (the storage's at start) are printed too.
    void attach(Sink sink);
    // Where line times come from; the engine points it at its scaled clock.
    void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }

  private:
    std::vector<LogLine> lines_;
    Sink sink_;
    std::function<double()> clock_;
};

// Outside text (downloads, feeds, file contents) made safe for one log line: a backslash is
// doubled; newline, carriage return and tab become \n, \r and \t; every other control character
// (below 0x20, and 0x7f) becomes \xHH. Everything else, UTF-8 included, is kept as it is.
std::string escape_text(std::string_view text);

// A number in the shortest text that reads back to the same value ("1.02", "60").
std::string format_number(double v);
std::string format_number(float v);
std::string format_number(int v);

}  // namespace platform
