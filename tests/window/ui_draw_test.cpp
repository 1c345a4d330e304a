// The UI's drawing apart from GL: pictures too large for a texture are scaled down keeping their
// shape and averaging their pixels, and drawing the busiest screen leaves the scene as it was.

#include <gtest/gtest.h>

#include <string>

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
