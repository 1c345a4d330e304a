/*
 * Records each draw call of a pass as an item in screen coordinates and answers at most one
 * scripted click and one scripted slider value per pass. BeginPass takes the pending input and
 * EndPass publishes the finished list, so input queued while a pass runs waits for the next one.
 * Scroll views push offsets on a stack, and their sum moves a control's rectangle before it is
 * recorded or tested.
 */
#include "platform/gui/gui.h"

#include <cmath>
#include <utility>

namespace platform {

namespace {
Vector2 offset_of(const std::vector<Vector2>& stack) {
    Vector2 o;
    for (auto v : stack)
        o += v;
    return o;
}
Rect shifted(Rect r, Vector2 o) {
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}
}  // namespace

void Gui::BeginPass() {
    current_.clear();
    scroll_offsets_.clear();
    click_ = std::exchange(pending_click_, std::nullopt);
    had_click_ = click_.has_value();
    slider_ = std::exchange(pending_slider_, std::nullopt);
    in_pass_ = true;
}

void Gui::EndPass() {
    in_pass_ = false;
    last_ = std::move(current_);
    // Read before click_ is reset below: a click present at the start and gone now was used up by
    // a button.
    click_taken_ = had_click_ && !click_;
    current_.clear();
    click_.reset();
    slider_.reset();
}

void Gui::Label(Rect r, std::string_view text, const GuiStyle*) {
    current_.push_back(
        {GuiItem::Kind::Label, shifted(r, offset_of(scroll_offsets_)), std::string(text)});
}

bool Gui::Button(Rect r, std::string_view text) {
    Rect on_screen = shifted(r, offset_of(scroll_offsets_));
    current_.push_back({GuiItem::Kind::Button, on_screen, std::string(text)});
    if (click_ && on_screen.Contains(*click_)) {
        click_.reset();  // one control takes a click
        return true;
    }
    return false;
}

float Gui::HorizontalSlider(Rect r, float value, float left, float right) {
    Rect on_screen = shifted(r, offset_of(scroll_offsets_));
    if (slider_ && on_screen.Contains(slider_->first)) {
        value = slider_->second;
        slider_.reset();
    }
    // The ends may be given in either order, and a scripted value is clamped like one passed in.
    float lo = std::min(left, right), hi = std::max(left, right);
    value = mathf::Clamp(value, lo, hi);
    current_.push_back({GuiItem::Kind::Slider, on_screen, {}, value, left, right});
    return value;
}

Vector2 Gui::BeginScrollView(Rect position, Vector2 scroll, Rect view) {
    Rect on_screen = shifted(position, offset_of(scroll_offsets_));
    current_.push_back({GuiItem::Kind::ScrollBegin, on_screen, {}});
    (void)view;
    // For an outermost view at x = 100 scrolled by 30 the offset is 70, so content at x = 10 is
    // recorded at 80.
    scroll_offsets_.push_back({on_screen.x - scroll.x, on_screen.y - scroll.y});
    return scroll;
}

void Gui::EndScrollView() {
    if (!scroll_offsets_.empty()) scroll_offsets_.pop_back();
    current_.push_back({GuiItem::Kind::ScrollEnd, {}, {}});
}

float Gui::CalcHeight(std::string_view text, float width, const GuiStyle& style) const {
    // A fixed-width font model: each character is 0.6 of the font size wide, lines are 1.2 high.
    float char_w = 0.6f * static_cast<float>(style.fontSize);
    // Size 14 gives 8.4 a character, so a width of 100 holds 11. At least one fits, however narrow
    // the width.
    int per_line = std::max(1, static_cast<int>(width / char_w));
    int lines = 0, run = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++lines;
            run = 0;
            continue;
        }
        if (++run > per_line) {
            ++lines;
            run = 1;
        }
    }
    // The last line has no newline to count it, so empty text is still one line high.
    ++lines;
    return std::ceil(static_cast<float>(lines) * 1.2f * static_cast<float>(style.fontSize));
}

}  // namespace platform
