#pragma once
// ImGui drawing (internal to the window layer): the immediate GUI's last pass at its rectangles,
// and the developer overlay.

#include <imgui.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/window/contrast.h"
#include "platform/window/ui_draw.h"

namespace platform {
class Engine;
}

namespace platform::window {

// Draws what the GUI pass recorded; `to_window` scales GUI coordinates to window pixels. Buttons
// under the mouse look pressed while it is down. `measure` as for the canvases (ui_draw.h): texts
// left out and listed, with their sizes over `px_per_unit` window pixels a unit.
struct GuiTexts {
    bool hide = false;
    std::vector<DrawnText>* drawn = nullptr;
    float px_per_unit = 1;
};
void DrawGuiPass(const std::vector<GuiItem>& items, Vector2 to_window, const FontFaces& fonts,
                 Vector2 mouse, bool mouse_down, const GuiTexts& measure = {});
// F1: `title` (the program's name and version), frame-time graph, the scene's object tree,
// the log's tail, the time scale.
void DrawOverlay(const Engine& engine, const std::deque<float>& frame_times,
                 const std::string& title);

}  // namespace platform::window
