// Texts that fit: shrinking a unit at a time down to the smallest size, then cutting with an
// ellipsis; and the font files' widths that lint measures with.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/ui/text_layout.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::FitText;
using platform::Rect;
using platform::TextAnchor;

// Every character half the size wide (the ellipsis is one character).
float mono(std::string_view run, float size) {
    // The sum is kept as a float so that halving an odd size or count loses nothing: 9 characters
    // at size 9 come to 40.5.
    float chars = 0;
    // Bytes of the form 10xxxxxx only continue a UTF-8 character, so skipping them counts a
    // character of several bytes once. The unsigned type keeps bytes above 127 positive.
    for (unsigned char c : run)
        if ((c & 0xC0) != 0x80) ++chars;
    return chars * size / 2;
}

// The lines as text, an ellipsis written as "...".
std::vector<std::string> shown(std::string_view text, const platform::FittedText& f) {
    std::vector<std::string> out;
    // A line holds offsets into the text it was laid out from, so the text given here must be the
    // one given to FitText.
    for (const auto& l : f.lines)
        out.push_back(std::string(text.substr(l.begin, l.end - l.begin)) +
                      (l.ellipsis ? "..." : ""));
    return out;
}

// Each case gives a text and a box, and the size, verdict and lines expected. At size 10 a
// character is 5 wide, so "abcdefghij" takes 50, then 45 at size 9, and first fits its box of 40
// at size 8.
TEST(FitText, ShrinksToFitThenCutsWithAnEllipsis) {
    struct Case {
        const char* what;
        const char* text;
        Rect rect;
        float size, min;
        bool wrap;
        float want_size;
        // False once anything is cut. The text that does not wrap still counts as fitting, though
        // its 19 characters take 95 in a box of 20.
        bool fits;
        std::vector<std::string> lines;
    } cases[] = {
        {"fits as it is", "ab cd", {0, 0, 100, 10}, 10, 6, true, 10, true, {"ab cd"}},
        {"one word shrinks until it fits",
         "abcdefghij",
         {0, 0, 40, 10},
         10,
         6,
         true,
         8,
         true,
         {"abcdefghij"}},
        {"a label that would wrap onto a second line shrinks to one",
         "Main Menu",
         {0, 0, 40, 10},
         10,
         6,
         true,
         8,
         true,
         {"Main Menu"}},
        {"a word too wide even at the smallest size keeps what fits with an ellipsis",
         "Aura_Thunder",
         {0, 0, 20, 10},
         10,
         6,
         true,
         6,
         false,
         {"Aura_..."}},
        {"lines beyond the height: the last one kept ends with an ellipsis",
         "one two three four",
         {0, 0, 45, 20},
         10,
         10,
         true,
         10,
         false,
         {"one two", "three..."}},
        {"the last line kept gives up words for its ellipsis",
         "one two three",
         {0, 0, 35, 10},
         10,
         10,
         true,
         10,
         false,
         {"one..."}},
        {"a text that may run on does not shrink",
         "a long line of text",
         {0, 0, 20, 10},
         10,
         6,
         false,
         10,
         true,
         {"a long line of text"}},
    };
    for (const Case& c : cases) {
        // Measuring with mono keeps the expected sizes and cuts independent of the fonts
        // installed.
        auto f =
            FitText(c.text, c.rect, c.size, c.min, 1, TextAnchor::UpperLeft, c.wrap, true, mono);
        EXPECT_EQ(f.size, c.want_size) << c.what;
        EXPECT_EQ(f.fits, c.fits) << c.what;
        EXPECT_EQ(shown(c.text, f), c.lines) << c.what;
    }
    // Centred, the ellipsis counts in the line's width.
    auto f = FitText("Aura_Thunder", {0, 0, 20, 10}, 10, 6, 1, TextAnchor::MiddleCenter, true, true,
                     mono);
    // Stops the test here, since the next check indexes the first line.
    ASSERT_EQ(f.lines.size(), 1u);
    // Five letters and the ellipsis at 3 each make 18, so the line starts at 1; without the
    // ellipsis it would start at 2.5.
    EXPECT_FLOAT_EQ(f.lines[0].at.x, (20 - 6 * 3) / 2.0f);
}

TEST(FitText, ATextsSmallestSizeIsThreeQuartersOfItsSizeUnlessItSaysSo) {
    platform::Text t;
    const struct {
        int size, min;
        // A minimum of 0 means none was set. Three quarters of 14 is 10.5, raised to 12, but a
        // text of size 10 stays at 10, and a set minimum of 30 is held to the text's own 20.
        float smallest;
    } cases[] = {{28, 0, 21}, {14, 0, 12}, {10, 0, 10}, {28, 24, 24}, {20, 30, 20}};
    for (const auto& c : cases) {
        t.fontSize = c.size;
        t.minFontSize = c.min;
        EXPECT_EQ(platform::SmallestFontSize(t), c.smallest) << c.size << " " << c.min;
    }
}

TEST(FontMetrics, ReadsTheWidthsOfTheFontFilesAndSaysWhyOneCannotBeRead) {
    const platform::FontMetrics* regular = platform::FontMetrics::Ui(false);
    const platform::FontMetrics* bold = platform::FontMetrics::Ui(true);
    // Both pointers are dereferenced below, so a missing font must end the test here.
    ASSERT_NE(regular, nullptr) << "DejaVu Sans is installed by scripts/setup";
    ASSERT_NE(bold, nullptr);
    // Widths grow with the size and the letters; bold is wider.
    EXPECT_GT(regular->Width("W", 20), regular->Width("i", 20));
    EXPECT_FLOAT_EQ(regular->Width("Patrol", 40), 2 * regular->Width("Patrol", 20));
    EXPECT_GT(bold->Width("Patrol", 20), regular->Width("Patrol", 20));
    EXPECT_EQ(regular->Width("", 20), 0);
    EXPECT_GT(regular->Width(platform::kEllipsis, 20), 0);

    test_support::TempDir dir;
    const std::string not_a_font = dir.file("font.ttf");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load opens it.
    std::ofstream(not_a_font) << "not a font at all";
    for (const auto& [path, why] :
         {std::pair<std::string, std::string>{dir.file("none.ttf"), "cannot be read"},
          {not_a_font, "has no character widths"}}) {
        // Fresh for each path, so the first message cannot satisfy the second check.
        std::string error;
        EXPECT_EQ(platform::FontMetrics::Load(path, error), nullptr);
        EXPECT_NE(error.find(why), std::string::npos) << error;
    }
}

}  // namespace
