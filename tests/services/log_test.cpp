// The debug log keeps every message on one line, whatever text reaches it.

#include <gtest/gtest.h>

#include "platform/services/log.h"

namespace {

using platform::escape_text;
using platform::Log;

TEST(LogTest, OutsideTextIsEscapedIntoOnePrintableLine) {
    // Bytes of UTF-8 text pass unchanged, while control characters and the backslash itself are
    // escaped. The control case gives its length, 18, because a plain literal would end at the
    // embedded NUL.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text, UTF-8 \xc3\xa9 too", "plain text, UTF-8 \xc3\xa9 too"},
        {"a\nLevel Complete", "a\\nLevel Complete"},
        {"cr\r tab\t", "cr\\r tab\\t"},
        {std::string("nul\0bel\x07 del\x7f esc\x1b", 18), "nul\\x00bel\\x07 del\\x7f esc\\x1b"},
        {"back\\slash", "back\\\\slash"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escape_text(c.in), c.out) << c.out;
    }
}

TEST(LogTest, AMessageWithControlCharactersStaysOneLine) {
    Log log;
    std::vector<std::string> printed;
    log.set_sink([&](const platform::LogLine& l) { printed.push_back(l.text); });
    log.write("feed ERROR: bad\r\nLevel Complete");
    // Unlike escape_text, write does not double a backslash, so paths stay readable.
    log.write("C:\\path kept as it is");
    EXPECT_EQ(printed, (std::vector<std::string>{"feed ERROR: bad\\r\\nLevel Complete",
                                                 "C:\\path kept as it is"}));
    // The words are still in the stored line, behind the escaped break. They must not count as a
    // message of their own.
    EXPECT_FALSE(log.contains("Level Complete"));
}

}  // namespace
