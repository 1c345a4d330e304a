// The UI's drawing apart from GL: pictures too large for a texture are scaled down keeping their
// shape and averaging their pixels, and drawing the busiest screen leaves the scene as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "platform/scene_io/scene_file.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"
#include "platform/window/ui_draw.h"

namespace {

using platform::Picture;
using platform::window::FitPicture;

Picture solid(int w, int h, uint8_t v) {
    Picture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, v);
    return p;
}

TEST(FitPicture, ScalesDownOnlyWhatExceedsTheLimitKeepingItsShape) {
    struct Case {
        int w, h, max_side;
        bool scaled;
        int out_w, out_h;
    };
    const Case cases[] = {
        {64, 64, 64, false, 0, 0},    // fits exactly
        {10, 300, 400, false, 0, 0},  // fits
        {800, 400, 200, true, 200, 100}, {300, 900, 300, true, 100, 300},
        {5000, 3, 1000, true, 1000, 1},  // never a side of zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto out = FitPicture(solid(c.w, c.h, 7), c.max_side);
        ASSERT_EQ(out.has_value(), c.scaled);
        if (!out) continue;
        EXPECT_EQ(out->width, c.out_w);
        EXPECT_EQ(out->height, c.out_h);
        EXPECT_EQ(out->rgba.size(), static_cast<size_t>(c.out_w) * c.out_h * 4);
    }
}

TEST(FitPicture, EachNewPixelAveragesTheOnesItCovers) {
    // Columns alternate black and white: halved, every pixel is mid grey; the left and right
    // halves of a two-tone picture stay apart.
    Picture stripes = solid(8, 2, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 1; x < 8; x += 2)
            for (int c = 0; c < 4; ++c)
                stripes.rgba[(static_cast<size_t>(y) * 8 + x) * 4 + c] = 255;
    auto half = FitPicture(stripes, 4);
    ASSERT_TRUE(half);
    ASSERT_EQ(half->width, 4);
    for (uint8_t v : half->rgba)
        EXPECT_EQ(v, 128);

    Picture two = solid(8, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            two.rgba[(static_cast<size_t>(y) * 8 + x) * 4] = 200;
    auto small = FitPicture(two, 2);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->rgba[0], 0);
    EXPECT_EQ(small->rgba[4], 200);
}

TEST(UiDraw, DrawingTheBusiestScreenLeavesTheSceneAsItWas) {
    app::AppOptions o;
    o.keep_storage_in_memory = true;
    o.serve_promo = false;
    for (const char* key : {"promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
        o.sets.push_back(std::string(key) + "=http://127.0.0.1:9/feed.xml");
    std::string error;
    auto game = app::GameApp::Create(o, error);
    ASSERT_TRUE(game) << error;
    platform::Engine& e = game->engine();
    ASSERT_EQ(e.load_scene_now("GamePlay"), "");
    e.frame(0.02);
    // Every panel, prompt and control layer open, the minimap among them.
    for (const platform::UiNode& n : platform::LayoutUi(e).nodes)
        if (!n.object->activeSelf()) n.object->SetActive(true);
    e.frame(0.02);
    const auto before = platform::dump_scene(e);
    platform::window::OffscreenUi ui;
    platform::UiLayout layout;
    int vertices = 0;
    for (int i = 0; i < 3; ++i)
        vertices = ui.Frame(e, 1280, 720, layout);
    EXPECT_GT(vertices, 1000);  // the screen was drawn, not skipped
    EXPECT_EQ(platform::dump_scene(e), before);
}

}  // namespace

namespace {

using platform::LayoutText;
using platform::Rect;
using platform::TextAnchor;

// Every character 10 pixels wide.
float mono(std::string_view run) {
    return 10.0f * static_cast<float>(run.size());
}

std::vector<std::string> lines_of(std::string_view text, Rect r, bool wrap, bool truncate) {
    std::vector<std::string> out;
    for (const auto& l : LayoutText(text, r, 10, TextAnchor::UpperLeft, wrap, truncate, mono))
        out.emplace_back(text.substr(l.begin, l.end - l.begin));
    return out;
}

TEST(LayoutText, WrapsAtWordsCutsLongWordsAndKeepsParagraphs) {
    struct Case {
        const char* text;
        float width;
        bool wrap;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"Hello world", 60, true, {"Hello", "world"}},
        {"Hello world", 110, true, {"Hello world"}},
        {"Hello world", 60, false, {"Hello world"}},  // runs on past the rectangle
        {"one two three four", 90, true, {"one two", "three", "four"}},
        {"abcdefghij", 40, true, {"abcd", "efgh", "ij"}},
        {"abcdefghij  ", 40, true, {"abcd", "efgh", "ij"}},
        {"a\n\nb", 100, true, {"a", "", "b"}},
        {"  padded", 100, true, {"  padded"}},
        // Cut between characters, never inside one (widths count bytes here).
        {"Grüße aus", 30, true, {"Gr", "ü", "ße", "aus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(lines_of(c.text, {0, 0, c.width, 1000}, c.wrap, false), c.lines);
    }
}

TEST(LayoutText, TruncateKeepsTheLinesThatFitWholeAndAlignmentPlacesTheBlock) {
    const char* five = "a\nb\nc\nd\ne";
    EXPECT_EQ(lines_of(five, {0, 0, 100, 25}, true, true), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(lines_of(five, {0, 0, 100, 25}, true, false).size(), 5u);
    EXPECT_EQ(lines_of(five, {0, 0, 100, 4}, true, true), std::vector<std::string>{"a"});

    struct Case {
        TextAnchor anchor;
        float x, y;  // of the first line "ab" (20 wide) of two, in a 100 x 50 box at (10, 20)
    };
    const Case cases[] = {
        {TextAnchor::UpperLeft, 10, 20},    {TextAnchor::UpperRight, 90, 20},
        {TextAnchor::MiddleCenter, 50, 35}, {TextAnchor::LowerLeft, 10, 50},
        {TextAnchor::LowerCenter, 50, 50},  {TextAnchor::MiddleRight, 90, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.anchor));
        auto placed = LayoutText("ab\ncdef", {10, 20, 100, 50}, 10, c.anchor, true, true, mono);
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_FLOAT_EQ(placed[0].at.x, c.x);
        EXPECT_FLOAT_EQ(placed[0].at.y, c.y);
        EXPECT_FLOAT_EQ(placed[1].at.y, c.y + 10);
    }
}

}  // namespace

namespace {

using platform::window::RadialFillRows;

TEST(RadialFill, ShowsTheSweptShareOfASquareFromTheTopClockwise) {
    const Rect box{100, 50, 128, 128};
    // On a square every eighth of a turn sweeps an eighth of the area.
    for (float amount : {0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f}) {
        SCOPED_TRACE(amount);
        float area = 0;
        for (const Rect& r : RadialFillRows(box, amount)) {
            EXPECT_GE(r.x, box.x);
            EXPECT_LE(r.xMax(), box.xMax());
            area += r.width * r.height;
        }
        EXPECT_NEAR(area / (box.width * box.height), amount, 0.01);
    }
    // A quarter is the top right quadrant, three quarters leave the top left one out.
    for (const Rect& r : RadialFillRows(box, 0.25f)) {
        EXPECT_GE(r.x, 164);
        EXPECT_LE(r.yMax(), 114);
    }
    for (const Rect& r : RadialFillRows(box, 0.75f))
        EXPECT_FALSE(r.x < 164 && r.y < 114) << r.x << ", " << r.y;
}

}  // namespace

namespace {

using platform::window::PictureTextures;

// A back end that records what it was handed.
struct FakeTextures {
    std::vector<std::pair<int, int>> uploads;  // sizes
    std::vector<unsigned> released;
    PictureTextures::Backend backend(int max_side) {
        PictureTextures::Backend b;
        b.max_side = max_side;
        b.upload = [this](const Picture& p) {
            uploads.emplace_back(p.width, p.height);
            return static_cast<unsigned>(uploads.size());
        };
        b.release = [this](unsigned t) { released.push_back(t); };
        return b;
    }
};

TEST(PictureTextures, OneTexturePerLivingPictureAndALargeOneScaledDownOnceWithOneLine) {
    FakeTextures fake;
    {
        PictureTextures textures(fake.backend(64));
        auto big = std::make_shared<const Picture>(solid(256, 128, 9));
        auto small = std::make_shared<const Picture>(solid(16, 16, 9));
        testing::internal::CaptureStderr();
        uintptr_t t1 = textures.Texture(big);
        EXPECT_EQ(textures.Texture(big), t1);  // made once
        uintptr_t t2 = textures.Texture(small);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(t1, 0u);
        EXPECT_NE(t2, t1);
        EXPECT_EQ(fake.uploads, (std::vector<std::pair<int, int>>{{64, 32}, {16, 16}}));
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("256x128"), std::string::npos) << err;
        EXPECT_NE(err.find("64x32"), std::string::npos) << err;

        // A picture nobody holds loses its texture; a broken one gets none.
        big.reset();
        textures.Collect();
        EXPECT_EQ(fake.released, std::vector<unsigned>{static_cast<unsigned>(t1)});
        Picture broken = solid(4, 4, 0);
        broken.rgba.pop_back();
        EXPECT_EQ(textures.Texture(std::make_shared<const Picture>(broken)), 0u);
        EXPECT_EQ(textures.Texture(nullptr), 0u);
        EXPECT_EQ(fake.uploads.size(), 2u);
    }
    // The rest go with the cache.
    EXPECT_EQ(fake.released.size(), 2u);
}

}  // namespace
