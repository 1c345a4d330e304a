/*
 * Immediate-mode controls: each call between BeginPass and EndPass records a GuiItem for the
 * screen and answers at once whether input hit it. Clicks and slider changes wait in pending
 * fields until BeginPass takes them, so one pass sees each. Keyboard focus is an index counted in
 * call order over buttons and sliders; Keys moves it using the count from the last finished pass.
 * EndPass publishes the recorded items as `last_` and drops input nobody used.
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
GuiItem make_item(GuiItem::Kind kind, Rect rect, std::string text = {}) {
    GuiItem item;
    item.kind = kind;
    item.rect = rect;
    item.text = std::move(text);
    return item;
}
}  // namespace

void Gui::Keys(int step, bool press, float nudge) {
    const int n = last_controls_;
    if (n <= 0) return;
    // With no focus, a forward step enters at the first control and a backward one at the last.
    // The double modulo keeps the index in range for negative steps: with n = 3, focus 0 and step
    // -1, -1 % 3 + 3 gives 2.
    if (step != 0) focus_ = focus_ < 0 ? (step > 0 ? 0 : n - 1) : ((focus_ + step) % n + n) % n;
    if (press) press_ = focus_;
    nudge_ = focus_ >= 0 ? nudge : 0;
}

bool Gui::slider_focused() const {
    for (const GuiItem& item : last_)
        if (item.focused) return item.kind == GuiItem::Kind::Slider;
    return false;
}

bool Gui::focus_next(GuiItem& item) {
    // Counts the control whether or not it has focus, so every focusable control must call this
    // exactly once per pass.
    item.focused = controls_++ == focus_;
    return item.focused;
}

void Gui::BeginPass() {
    controls_ = 0;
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
    // A control that takes the click resets `click_`, so this must be read before the reset below.
    click_taken_ = had_click_ && !click_;
    last_controls_ = controls_;
    if (focus_ >= controls_) focus_ = -1;  // the screen changed under it
    press_ = -1;
    nudge_ = 0;
    current_.clear();
    click_.reset();
    slider_.reset();
}

void Gui::Label(Rect r, std::string_view text, const GuiStyle* style) {
    GuiItem item =
        make_item(GuiItem::Kind::Label, shifted(r, offset_of(scroll_offsets_)), std::string(text));
    item.style = style ? *style : label_style_;
    current_.push_back(item);
}

bool Gui::Button(Rect r, std::string_view text) {
    Rect on_screen = shifted(r, offset_of(scroll_offsets_));
    GuiItem item = make_item(GuiItem::Kind::Button, on_screen, std::string(text));
    // `focus_next` stands first so that the control is counted even when no key was pressed.
    const bool pressed = focus_next(item) && press_ == focus_;
    current_.push_back(item);
    if (pressed) return true;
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
    // `left` may exceed `right`, so the clamp needs sorted bounds while the nudge keeps the sign:
    // from 10 to 0, a nudge of 0.1 adds -1.
    float lo = std::min(left, right), hi = std::max(left, right);
    GuiItem item = make_item(GuiItem::Kind::Slider, on_screen);
    item.left = left;
    item.right = right;
    if (focus_next(item)) value += nudge_ * (right - left);
    value = mathf::Clamp(value, lo, hi);
    item.value = value;
    current_.push_back(item);
    return value;
}

Vector2 Gui::BeginScrollView(Rect position, Vector2 scroll, Rect view) {
    Rect on_screen = shifted(position, offset_of(scroll_offsets_));
    current_.push_back(make_item(GuiItem::Kind::ScrollBegin, on_screen));
    (void)view;
    scroll_offsets_.push_back({on_screen.x - scroll.x, on_screen.y - scroll.y});
    return scroll;
}

void Gui::EndScrollView() {
    if (!scroll_offsets_.empty()) scroll_offsets_.pop_back();
    current_.push_back(make_item(GuiItem::Kind::ScrollEnd, {}));
}

float Gui::CalcHeight(std::string_view text, float width, const GuiStyle& style) const {
    // A fixed-width font model: each character is 0.6 of the font size wide, lines are 1.2 high.
    float char_w = 0.6f * static_cast<float>(style.fontSize);
    int per_line = std::max(1, static_cast<int>(width / char_w));
    int lines = 0, run = 0;
    for (char ch : text) {
        if (ch == '\n') {
            ++lines;
            run = 0;
            continue;
        }
        // Wraps by character only when one more arrives, so a newline right after a full line adds
        // no blank one. At 10 per line, 25 characters make three lines.
        if (++run > per_line) {
            ++lines;
            run = 1;
        }
    }
    // Counts the last line, so empty text is still one line high.
    ++lines;
    return std::ceil(static_cast<float>(lines) * 1.2f * static_cast<float>(style.fontSize));
}

}  // namespace platform
