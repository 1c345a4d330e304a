#pragma once
// The game in a window: SDL2 for the window and its events, GL 3.3 (through libepoxy) for the 3D
// pass, Dear ImGui for the immediate GUI and the developer overlay. This header shows only our
// own types; SDL, GL and ImGui stay inside the window layer.
//
// One frame in a window: PollEvents (input into the engine's input service) -> engine.frame(dt)
// -> Present (reads the scene, draws, presents). The window never changes scene state and the
// engine never calls the window.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/math/math.h"
#include "platform/services/input.h"
#include "platform/services/picture.h"
#include "platform/window/contrast.h"

namespace platform {
class Engine;
}

namespace platform::window {

struct WindowOptions {
    int width = 1280, height = 720;  // window size (logical pixels)
    bool fullscreen = false;
    bool resizable = true;  // interactive runs only
    // Scripted runs (screenshots, tests): SDL's offscreen driver is welcome, events other than
    // closing are ignored, ImGui's mouse comes from set_scripted_mouse and the GUI keeps the
    // settings' screen size (which `run --window` sets to the window's). Interactive runs refuse
    // the offscreen driver (nobody would see it).
    bool scripted = false;
    std::string title = "Patrol Missions";  // also the developer overlay's first line
    std::string assets_dir;                 // meshes/ and textures/ are read from here
};

class Window {
  public:
    // Opens the window and its GL 3.3 context. On failure returns null and sets `error` to one
    // line saying what is missing (no display, no GL 3.3).
    static std::unique_ptr<Window> Open(Engine& engine, const WindowOptions& options,
                                        std::string& error);
    // Whether Open would find a display (or the offscreen driver SDL_VIDEODRIVER asks for);
    // when not, sets `error` to Open's one line.
    static bool CheckDisplay(std::string& error);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles pending events, queueing what the player did in the input service (a recorder
    // reads it there). Scripted runs take their input from the script. Returns false once the
    // window has been asked to close.
    bool PollEvents();
    // Draws the scene's state and presents it; nothing is drawn while minimised.
    void Present();
    // Draws the state into the back buffer without presenting it (measurements).
    void Render();
    // Waits until GL has finished drawing (measurements).
    void Finish();
    // Draws the state and reads it back: 8-bit RGBA, rows top to bottom, at the drawable size.
    Picture Capture();
    // The frame drawn twice, with and without its texts: how each text stands out from what is
    // behind it (platform/window/contrast.h).
    std::vector<TextContrast> MeasureTextContrast();

    bool minimized() const;
    // On SDL's offscreen driver (in a page, one whose address says ?draw=screenshots): nobody
    // sees the frames it presents.
    bool offscreen() const;
    // The frame time shown in the overlay's graph (milliseconds).
    void add_frame_time(double ms);
    // Toggles (F1, F2 and the setting render.debug_colliders).
    void set_overlay(bool on);
    void set_debug_colliders(bool on);
    bool overlay() const;
    bool debug_colliders() const;
    // ImGui's mouse in scripted runs (window pixels); nullopt: no mouse.
    void set_scripted_mouse(std::optional<Vector2> p);

  private:
    struct Impl;
    explicit Window(std::unique_ptr<Impl> impl);
    Picture read_back();  // the back buffer, top row first
    std::unique_ptr<Impl> impl_;
};

// Writes `picture` as NAME.png into `folder` (created if missing). Returns an error text or empty.
std::string WriteScreenshot(const Picture& picture, const std::string& folder,
                            const std::string& name);

}  // namespace platform::window
