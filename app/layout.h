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

// "1920x1080" -> 1920, 1080; false for anything else (sides from 1 to 16384).
bool ParseScreenSize(const std::string& text, int& width, int& height);

}  // namespace app
