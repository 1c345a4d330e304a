#pragma once
// Drawing the retained-mode UI (internal to the window layer). The canvases are drawn from the
// layout of platform/ui/layout.h, the same rectangles taps use, into the GUI back end's draw
// list ahead of the immediate GUI's pass, so that pass stays above every canvas:
//
//   * nodes in the layout's draw order (canvases by sorting order, later siblings on top), each
//     at its group opacity;
//   * images as their sprite, painted by the painter the game registered for its name
//     (platform/ui/sprites.h) in the image's tinted colour (an unknown name is a plain
//     rectangle), cut by their fill (horizontal, vertical or radial); raw images as textures;
//     texts wrapped or clipped as their overflow modes say; button images tinted normal,
//     pressed (a pointer holds them down) or disabled;
//   * a screen fader's image in the fader's colour and opacity;
//   * the minimap: the renderers around its target drawn flat from above, the markers' icons and
//     the target's arrow, clipped to its rectangle.
//
// Drawing reads the scene and never changes it. No GL or GUI header is needed to use this one.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gui/gui.h"
#include "platform/math/math.h"
#include "platform/services/input.h"
#include "platform/services/picture.h"
#include "platform/ui/text_layout.h"
#include "platform/window/contrast.h"

struct ImFont;
struct ImFontAtlas;
struct ImGuiContext;

namespace platform {
class Engine;
class Button;
struct UiLayout;
}  // namespace platform

namespace platform::window {

// Two faces of DejaVu Sans.
struct FontFaces {
    ImFont* regular = nullptr;
    ImFont* bold = nullptr;
};
// The window's fonts, each file read once: the UI's faces baked large, so that big titles stay
// sharp, and the immediate GUI's and the overlay's at half that size.
struct Fonts {
    FontFaces ui, gui;
    std::vector<std::vector<char>> files;  // what the atlas reads its faces from, while it lives
};

// Why the file at `path` is no TrueType or OpenType font ImGui can read, or empty when it looks
// like one. ImGui stops the program on a file it cannot parse, so fonts are checked first.
std::string FontProblem(const std::string& path);
// Adds the window's fonts to `atlas`: regular from `regular_path`, bold found beside the
// system's. A regular face that cannot be read falls back to the built-in font, with one line on
// stderr, and a bold one to the regular face. Returns false when the regular face fell back.
bool LoadFonts(ImFontAtlas& atlas, const std::string& regular_path, Fonts& out);

// A picture scaled down to fit `max_side` on both sides (keeping its shape, averaging the
// pixels each new one covers), or nothing when it already fits.
std::optional<Picture> FitPicture(const Picture& picture, int max_side);

// What a radial fill of `amount` shows of `box` (round from the top, clockwise), as rows of
// rectangles, each at most 1/64 of the box's height (and at least one unit) tall.
std::vector<Rect> RadialFillRows(Rect box, float amount);

// Pictures of raw images as textures of the GUI back end, made on first sight.
class UiTextures {
  public:
    virtual ~UiTextures() = default;
    // The texture showing `picture`, or 0 when it cannot be made (drawn as a plain rectangle).
    virtual uintptr_t Texture(const std::shared_ptr<const Picture>& picture) = 0;
};

// Textures, one per picture while the picture lives; a picture larger than the back end's
// largest side is scaled down once, with one line on stderr.
class PictureTextures final : public UiTextures {
  public:
    // GL's is GlPictureBackend (gl_ui_pass.h).
    struct Backend {
        std::function<unsigned(const Picture&)> upload;  // a new texture, 0 when it fails
        std::function<void(unsigned)> release;
        int max_side = 0;
    };

    explicit PictureTextures(Backend backend);
    ~PictureTextures() override;
    PictureTextures(const PictureTextures&) = delete;
    PictureTextures& operator=(const PictureTextures&) = delete;
    uintptr_t Texture(const std::shared_ptr<const Picture>& picture) override;
    // Frees the textures of pictures nobody holds any more.
    void Collect();

  private:
    struct Entry {
        std::weak_ptr<const Picture> picture;
        unsigned texture = 0;
    };
    Backend backend_;
    std::unordered_map<const Picture*, Entry> entries_;
};

struct UiDrawContext {
    const Engine* engine = nullptr;  // the scene the minimap draws (null: an empty map)
    Vector2 to_window{1, 1};         // layout (GUI screen) units to window pixels
    // The input's pointers (layout units): a button held down by one that went down on it and
    // is still over it shows pressed. Null: none.
    const std::vector<Input::Pointer>* pointers = nullptr;
    const Button* focused = nullptr;  // the keyboard's focus, ringed
    UiTextures* textures = nullptr;   // null: raw images are plain rectangles
    // A frame drawn to measure contrast leaves its texts out. Each text drawn (or left out) is
    // added to `texts` when given.
    bool hide_texts = false;
    std::vector<DrawnText>* texts = nullptr;
};

// Draws every shown node of `layout` into the current GUI frame's background list.
void DrawUi(const UiLayout& layout, const UiDrawContext& context, const FontFaces& fonts);

// Whether the screen fader is an image of a canvas, drawn with the UI at its canvas's place
// (else the 3D pass lays it over the scene).
bool DrawsFader(const UiLayout& layout);

// The UI drawn without a window: a GUI context of its own with the UI's fonts, whose frames are
// built on the CPU and never shown (measurements and tests).
class OffscreenUi {
  public:
    OffscreenUi();
    ~OffscreenUi();
    OffscreenUi(const OffscreenUi&) = delete;
    OffscreenUi& operator=(const OffscreenUi&) = delete;
    // Lays out the running scene at `width` x `height` and draws it; returns the vertices made.
    int Frame(Engine& engine, int width, int height, UiLayout& layout);

  private:
    ImGuiContext* context_ = nullptr;
    Fonts fonts_;
};

}  // namespace platform::window
