#pragma once
// The immediate-mode GUI, headless. Components draw in their OnGUI pass; each pass records what
// was drawn (kind, rectangle, text) and answers clicks scripted at a screen point. Screen
// coordinates have their origin at the top left.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace platform {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold };

struct GuiStyle {
    TextAnchor alignment = TextAnchor::UpperLeft;
    Color textColor = Color::white();
    FontStyle fontStyle = FontStyle::Normal;
    int fontSize = 14;
};

struct GuiItem {
    enum class Kind { Label, Button, Slider, ScrollBegin, ScrollEnd };
    Kind kind = Kind::Label;
    Rect rect;
    std::string text;
    float value = 0;  // sliders: the value, and the ends of the slider's range (left, right)
    float left = 0, right = 1;
    GuiStyle style;        // labels: the style they were drawn in
    bool focused = false;  // buttons and sliders: the keys' focus is on it
};

class Gui {
  public:
    Gui(int width = 1280, int height = 720) : width_(width), height_(height) {}

    int screen_width() const { return width_; }
    int screen_height() const { return height_; }
    void set_screen(int w, int h) { width_ = w, height_ = h; }

    // --- Drawing calls, valid inside OnGUI. --------------------------------------------------
    void Label(Rect r, std::string_view text, const GuiStyle* style = nullptr);
    // True when this pass's scripted click falls inside `r` (the first button that holds it).
    bool Button(Rect r, std::string_view text);
    float HorizontalSlider(Rect r, float value, float left, float right);
    // Content inside is offset by the scroll position; returns the new scroll position.
    Vector2 BeginScrollView(Rect position, Vector2 scroll, Rect view);
    void EndScrollView();

    // The shared label style.
    GuiStyle& label_style() { return label_style_; }
    // Height that `text` takes when wrapped to `width` in `style`.
    float CalcHeight(std::string_view text, float width, const GuiStyle& style) const;

    // --- Keys. --------------------------------------------------------------------------------
    // The pass's controls (buttons and sliders, in the order drawn) by keyboard or pad, given
    // before a pass: `step` moves the focus that many controls on, round (from none: the first
    // or the last); `press` makes the focused button answer true; `nudge` moves the focused
    // slider by that share of its range.
    void Keys(int step, bool press, float nudge);
    // The control the focus is on (its index among the last pass's controls), or -1.
    int focus() const { return focus_; }
    // Whether the last pass's focused control is a slider.
    bool slider_focused() const;

    // --- Headless driving. ------------------------------------------------------------------
    // A click at a screen point, answered in the next GUI pass.
    void ClickAt(Vector2 p) { pending_click_ = p; }
    // A slider set by the next pass: the first slider containing `p` takes `value`.
    void SetSliderAt(Vector2 p, float value) { pending_slider_ = std::pair{p, value}; }
    void BeginPass();
    void EndPass();
    // Whether the last complete pass's click was taken by one of its buttons.
    bool click_taken() const { return click_taken_; }
    // What the last complete pass drew.
    const std::vector<GuiItem>& last_pass() const { return last_; }

  private:
    int width_, height_;
    GuiStyle label_style_;
    std::vector<GuiItem> current_, last_;
    std::vector<Vector2> scroll_offsets_;
    std::optional<Vector2> pending_click_, click_;
    std::optional<std::pair<Vector2, float>> pending_slider_, slider_;
    bool in_pass_ = false;
    bool had_click_ = false, click_taken_ = false;
    int controls_ = 0, last_controls_ = 0;  // buttons and sliders drawn by the pass
    int focus_ = -1, press_ = -1;
    float nudge_ = 0;
    // The next control's index, whether it has the focus (set on its item).
    bool focus_next(GuiItem& item);
};

}  // namespace platform
