/*
 * Turns a screen-size argument into two checked integers, and prints the screen rectangles of a
 * scene's UI as JSON lines. PrintLayout loads the scene, plays one frame, asks the platform for
 * the layout and passes each coordinate through the rounding helper. Nothing is kept between
 * calls.
 */
#include "app/layout.h"

#include <charconv>
#include <cmath>
#include <ostream>

#include "platform/core/number_text.h"
#include "platform/scene_io/scene_file.h"
#include "platform/ui/layout.h"

namespace app {

namespace {
// Hundredths of a pixel at most, in the shortest text that reads back.
std::string number(float v) {
    double d = std::round(static_cast<double>(v) * 100) / 100;
    if (d == 0) d = 0;  // no "-0"
    return platform::shortest_text(d);
}
}  // namespace

std::string ParseScreenSize(const std::string& text, int& width, int& height) {
    // Requiring the parse to end where the piece ends refuses trailing text: 800x600x2 is split at
    // its first x, and the second side, 600x2, stops early.
    auto side = [](std::string_view s, int& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return ec == std::errc{} && end == s.data() + s.size() && out >= kMinScreenSide &&
               out <= kMaxScreenSide;
    };
    const size_t x = text.find('x');
    const std::string_view t(text);
    // Both sides are parsed into locals, so width and height keep their old values when either is
    // refused.
    int w = 0, h = 0;
    if (x != std::string::npos && side(t.substr(0, x), w) && side(t.substr(x + 1), h)) {
        width = w;
        height = h;
        return {};
    }
    return "--size: expected WxH with sides from " + std::to_string(kMinScreenSide) + " to " +
           std::to_string(kMaxScreenSide) + ", such as 1920x1080, found '" + text + "'";
}

int PrintLayout(platform::Engine& engine, const std::string& scene, std::ostream& out) {
    std::string err = engine.load_scene_now(scene);
    if (!err.empty()) {
        out << err << "\n";
        return 2;
    }
    engine.frame(0.02);
    platform::UiLayout layout = platform::LayoutUi(engine);
    for (const platform::UiNode& n : layout.nodes) {
        platform::Json path = n.object->transform().path();
        out << "{\"path\": " << path.dump() << ", \"active\": " << (n.shown ? "true" : "false")
            << ", \"rect\": [" << number(n.rect.x) << ", " << number(n.rect.y) << ", "
            << number(n.rect.width) << ", " << number(n.rect.height) << "]}\n";
    }
    return 0;
}

}  // namespace app
