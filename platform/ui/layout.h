#pragma once
// Where the retained-mode UI sits on the screen, and which button a tap reaches.
//
//   * The screen is the Gui's: `Gui::set_screen(w, h)` (the window sets its size there, headless
//     runs take the settings' gui.width x gui.height). Everything here is in screen pixels,
//     origin at the top left.
//   * Canvases lay out in draw order: by sortingOrder (ties in scene order), each canvas's
//     objects depth first, so a later sibling draws over an earlier one and a child over its
//     parent. A canvas fills the screen (or, with a RectTransform of its own, its part of the
//     screen, for a small overlay such as a gauge); its units are scaled by its CanvasScaler.
//   * A tap goes to the topmost button under it that is active, enabled and interactable, whose
//     canvas is enabled and whose groups (CanvasGroup) all let taps through: interactable,
//     blocking raycasts and with a group opacity above 0. An image marked `raycastTarget` (a
//     modal panel) stops a tap from going further down: it reaches a button on the image's own
//     object or above it, or nothing.
//   * Panels (ModalPanel) come one at a time: while one is up, the nodes drawn before it, other
//     than those of its group's panels, take no taps and lie under its backdrop; groups that
//     hide behind panels are not drawn.
//   * Each frame, after the GUI pass has had the first tap of the frame as its click (the
//     immediate GUI is drawn above every canvas), the frame's taps that the GUI did not take go
//     to the buttons (`UiTaps`, which the first canvas of an engine installs).

#include <map>
#include <optional>
#include <vector>

#include "platform/core/engine.h"
#include "platform/math/math.h"
#include "platform/services/input.h"

namespace platform {

class Button;
class Canvas;

// The part of a `width` x `height` screen clear of a phone's rounded corners and notch: shapes
// wider than 2:1 (phones held sideways) lose 4% of the width on each side and 3% of the height
// at the top and bottom; other shapes keep the whole screen.
Rect SafeArea(int width, int height);

// The safe area a device reports (in a browser, the page's CSS env(safe-area-inset-*)): screen
// pixels kept clear at each edge. While one is set, SafeArea cuts it from every screen in place of
// the shape rule above.
struct SafeInsets {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SafeInsets&) const = default;
};
void SetDeviceSafeInsets(std::optional<SafeInsets> insets);

// One UI object as laid out.
struct UiNode {
    GameObject* object = nullptr;
    Canvas* canvas = nullptr;   // the root canvas it belongs to
    Rect rect;                  // screen pixels
    float scale = 1;            // screen pixels per canvas unit
    float alpha = 1;            // the groups' opacity multiplied down to this object
    int parent = -1;            // index of the parent's node, -1 for a canvas
    bool shown = false;         // active in the hierarchy, and its canvas enabled
    bool takes_taps = false;    // shown, every group above lets taps through, no panel over it
    bool behind_panel = false;  // drawn under the panel that is up, which keeps taps from it
};

struct UiLayout {
    int width = 0, height = 0;
    Rect safe;                  // the safe area, screen pixels
    std::vector<UiNode> nodes;  // in draw order
    // The topmost panel up (ModalPanel), and where its backdrop is drawn: just before that node,
    // over everything drawn earlier. -1: none.
    int panel = -1;
    int backdrop_at = -1;
    Color backdrop;
    // The node of `obj`, or null when it is no UI object.
    const UiNode* find(const GameObject& obj) const;
};

// Lays out every canvas of the running scene on a `width` x `height` screen. The overload
// taking `out` reuses its storage (for laying out every frame); with `reveal`, that object and
// its parents count as active and only the panels among them count as up (to check a panel's
// buttons while the panel is closed).
UiLayout LayoutUi(Engine& engine, int width, int height);
void LayoutUi(Engine& engine, int width, int height, UiLayout& out,
              const GameObject* reveal = nullptr);
// At the Gui's screen size.
UiLayout LayoutUi(Engine& engine);

// The button a tap at `p` reaches, or null. With `blocker`, a tap stopped by a modal panel's
// image sets it to that image's node (else to null).
Button* HitTest(const UiLayout& layout, Vector2 p, const UiNode** blocker = nullptr);

// The rectangle of one UI object on a `width` x `height` screen (walking up its parents), or
// nothing for an object under no canvas. For components that need only their own rectangle,
// such as the on-screen controls.
// `scale`, when given, receives the canvas's screen pixels per canvas unit.
std::optional<Rect> ScreenRect(const GameObject& obj, int width, int height,
                               float* scale = nullptr);

// Delivers each frame's taps that the immediate GUI did not take (the engine gives it the first
// as its click) to the buttons. Also works menus by keyboard (a gamepad's pad and A button come
// as the same keys): Tab moves the focus to the next focusable button that a tap could reach, in
// reading order (top to bottom, then left to right), Shift+Tab to the previous one; the arrows
// move it by row and column, to the nearest such button that way (nothing focused yet: Down and
// Right take the first, Up and Left the last); Return taps the focused button. With no
// focusable button on screen (play, whose
// HUD takes no focus) the keys do nothing here and only drive. A button's own `keys` tap it while
// a tap could reach it. Escape (a gamepad's B or Start) taps the
// screen's back or pause button: of the buttons marked `escape` that a tap could reach, the
// last one drawn (a panel's over the screen's own). One per engine; it installs itself.
class UiTaps final : public EngineModule {
  public:
    // The engine's, installed on first use (a canvas installs it when it is created).
    static UiTaps& of(Engine& engine);
    explicit UiTaps(Engine& engine);
    ~UiTaps() override;
    UiTaps(const UiTaps&) = delete;
    UiTaps& operator=(const UiTaps&) = delete;

    void gui_end() override;

    // The button that has the keyboard's focus, or null.
    Button* focused() const;
    // Live buttons' shortcut keys, counted by the buttons as they come and go.
    void count_shortcuts(const std::vector<KeyCode>& keys, int by);

  private:
    void keyboard();
    Engine& engine_;
    UiLayout layout_;
    Id focus_;  // the focused button's component
    std::map<KeyCode, int> shortcuts_;
};

}  // namespace platform
