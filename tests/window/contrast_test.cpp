// The contrast measure: WCAG's ratio, what a text needs, and the ratio of each text read from a
// frame drawn with and without its texts.

#include <gtest/gtest.h>

#include "platform/ui/sprites.h"
#include "platform/window/contrast.h"

namespace {

using platform::Color;
using platform::Hex;
using platform::Picture;
using platform::window::ContrastRatio;
using platform::window::DrawnText;
using platform::window::MeasureContrast;
using platform::window::NeededRatio;

TEST(Contrast, RatiosAndWhatTextsNeed) {
    const struct {
        Color a, b;
        double ratio;
    } pairs[] = {
        {Color::black(), Color::white(), 21.0}, {Color::white(), Color::white(), 1.0},
        {Hex(0x9CCBEB), Color::white(), 1.73},  // a white title on the sky
        {Hex(0x1F4E9C), Color::white(), 7.99},  // a label on the buttons' blue
        {Hex(0x2E9E4F), Color::white(), 3.43},  // on the main action's green
    };
    for (const auto& p : pairs) {
        EXPECT_NEAR(ContrastRatio(p.a, p.b), p.ratio, 0.01);
        EXPECT_DOUBLE_EQ(ContrastRatio(p.a, p.b), ContrastRatio(p.b, p.a));
    }
    const struct {
        float units;
        bool bold;
        double needed;
    } sizes[] = {
        {14, false, 4.5}, {23, false, 4.5}, {24, false, 3}, {18, true, 4.5}, {19, true, 3}};
    for (const auto& s : sizes)
        EXPECT_EQ(NeededRatio(s.units, s.bold), s.needed) << s.units << (s.bold ? " bold" : "");
}

Picture filled(int w, int h, Color c) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<size_t>(w * h * 4));
    for (int i = 0; i < w * h; ++i) {
        uint32_t packed = platform::Pack(c);
        for (int k = 0; k < 4; ++k)
            p.rgba[static_cast<size_t>(i * 4 + k)] = static_cast<uint8_t>(packed >> (8 * k));
    }
    return p;
}
void paint(Picture& p, int x, int y, Color c) {
    uint32_t packed = platform::Pack(c);
    for (int k = 0; k < 4; ++k)
        p.rgba[static_cast<size_t>((y * p.width + x) * 4 + k)] =
            static_cast<uint8_t>(packed >> (8 * k));
}

TEST(Contrast, EachTextIsReadAgainstWhatIsDrawnBehindItsOwnPixels) {
    // Behind: white on the left half, the sky on the right. Two texts in white: "left" over the
    // white, "right" half over each (its worst pixels decide), and "hidden" with no pixel of its
    // own (all drawn over by "right", drawn later).
    Picture without = filled(20, 4, Color::white());
    for (int y = 0; y < 4; ++y)
        for (int x = 10; x < 20; ++x)
            paint(without, x, y, Hex(0x1F4E9C));
    Picture with = without;
    const Color ink = Color::white();
    for (int x : {2, 3, 12, 13, 14, 15})
        paint(with, x, 1, ink);
    std::vector<DrawnText> texts = {
        {"left", {0, 0, 6, 4}, ink, 30, false, false},
        {"hidden", {11, 0, 6, 4}, ink, 14, false, false},
        {"right", {8, 0, 10, 4}, ink, 14, true, true},
    };
    // White over white does not move a pixel: only the blue half counts for "right".
    auto out = MeasureContrast(with, without, texts);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].what, "right");
    EXPECT_NEAR(out[0].ratio, 7.99, 0.01);
    EXPECT_EQ(out[0].pixels, 4);
    EXPECT_EQ(out[0].needed, 0);  // exempt

    // Dark ink shows on both halves; the white half is its worst.
    with = without;
    for (int x : {2, 3, 12, 13, 14, 15})
        paint(with, x, 1, Hex(0x2B2F36));
    for (auto& t : texts)
        t.color = Hex(0x2B2F36);
    out = MeasureContrast(with, without, texts);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].what, "left");
    EXPECT_GT(out[0].ratio, 13);
    EXPECT_EQ(out[0].needed, 3);
    EXPECT_EQ(out[1].what, "right");
    EXPECT_NEAR(out[1].ratio, ContrastRatio(Hex(0x2B2F36), Hex(0x1F4E9C)), 0.01);

    // Half-transparent ink is read as drawn over what is behind it.
    texts[0].color.a = 0.5f;
    out = MeasureContrast(with, without, texts);
    EXPECT_LT(out[0].ratio, 4);

    // Pictures of two sizes measure nothing.
    EXPECT_TRUE(MeasureContrast(with, filled(4, 4, Color::white()), texts).empty());
}

}  // namespace
