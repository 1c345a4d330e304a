#pragma once
// patrol layout: where every UI object of a scene sits on the screen, one JSON object a line.

#include <iosfwd>
#include <string>

#include "platform/core/engine.h"

namespace app {

// Loads `scene`, runs its first frame and prints, for every UI object in draw order,
// {"path": "Canvas/Panel/Button", "active": true, "rect": [x, y, w, h]} in screen pixels at the
// Gui's screen size (top-left origin). Returns 0, or 2 (with the message) when the scene does
// not load.
int PrintLayout(platform::Engine& engine, const std::string& scene, std::ostream& out);

// The sides a window or a laid-out screen may have, in pixels.
constexpr int kMinScreenSide = 16, kMaxScreenSide = 16384;

// "1920x1080" -> 1920, 1080 and an empty text; for anything else (sides outside
// kMinScreenSide..kMaxScreenSide) the one line that says what --size takes.
std::string ParseScreenSize(const std::string& text, int& width, int& height);

}  // namespace app
