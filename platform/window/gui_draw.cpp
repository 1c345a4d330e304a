/*
 * Draws the immediate GUI's items and the developer overlay with Dear ImGui, between its NewFrame
 * and Render. DrawGuiPass walks the items in order, scales each rectangle from GUI to window
 * pixels and adds shapes to the background draw list, which lies behind ImGui's windows and so
 * behind the overlay. Text goes through text_in, which fits it to its box and can record what it
 * placed, with or without drawing it. DrawOverlay is an ordinary ImGui window that reads the
 * engine and changes nothing in it.
 */
#include "platform/window/gui_draw.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/services/log.h"
#include "platform/ui/sprites.h"
#include "platform/ui/text_layout.h"

namespace platform::window {

namespace {

// Takes 0xRRGGBB, so 0x1F4E9C becomes 31, 78, 156. `alpha` runs from 0 to 1, and values outside it
// are not clamped.
ImU32 rgb(int hex, float alpha = 1) {
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF,
                    static_cast<int>(alpha * 255));
}
// Scales each channel to 85% and cuts the fraction: 31, 78, 156 becomes 26, 66, 132.
ImU32 darker(int hex) {
    auto c = [&](int shift) { return static_cast<int>(((hex >> shift) & 0xFF) * 0.85f); };
    return IM_COL32(c(16), c(8), c(0), 255);
}

constexpr int kButton = 0x1F4E9C;
constexpr int kTrack = 0xBFC3C8;

ImVec2 at(Vector2 p, Vector2 s) {
    return {p.x * s.x, p.y * s.y};
}

// `t` in the box from `lo` to `hi`, as `alignment` places it, at `size` pixels or smaller down
// to three quarters of it, to fit (then cut with an ellipsis); listed in `measure`.
void text_in(ImDrawList* dl, ImFont* font, float size, ImVec2 lo, ImVec2 hi, const std::string& t,
             ImU32 color, TextAnchor alignment, bool bold, const GuiTexts& measure) {
    if (t.empty() || size <= 0) return;
    auto width_at = [&](std::string_view run, float px) {
        // The run is a slice without a terminating zero, so its end is passed too. FLT_MAX and 0
        // turn off the width limit and wrapping, which leaves the lines to FitText.
        return font->CalcTextSizeA(px, FLT_MAX, 0, run.data(), run.data() + run.size()).x;
    };
    // Two pixels stay free on either side, and the width never falls below 1, however narrow the
    // control is.
    const Rect box{lo.x + 2, lo.y, std::max(1.0f, hi.x - lo.x - 4), hi.y - lo.y};
    const FittedText fitted = FitText(t, box, size, std::max(1.0f, 0.75f * size),
                                      std::max(1.0f, size / 20), alignment, true, true, width_at);
    for (const PlacedLine& l : fitted.lines) {
        // A line is a range of bytes in `t`. The ellipsis is not in `t`, so it is added here,
        // before the measuring, and counts towards the recorded width.
        const std::string line = t.substr(l.begin, l.end - l.begin) +
                                 (l.ellipsis ? std::string(kEllipsis) : std::string());
        // Whole pixels keep the glyphs sharp, and the same position is recorded and drawn.
        const ImVec2 p{std::floor(l.at.x), std::floor(l.at.y)};
        if (measure.drawn) {
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
            // One entry per line, each named by the whole text. The size is given back in units:
            // 30 pixels at 1.5 pixels per unit is 20. The lower bound guards against a division by
            // zero.
            measure.drawn->push_back({"GUI text \"" + t + "\"",
                                      {p.x, p.y, width_at(line, fitted.size), fitted.size},
                                      {c.x, c.y, c.z, c.w},
                                      fitted.size / std::max(measure.px_per_unit, 1e-3f),
                                      bold,
                                      false});
        }
        if (!measure.hide)
            dl->AddText(font, fitted.size, p, color, line.data(), line.data() + line.size());
    }
}

// The keys' focus round a control, as the canvases show theirs.
void focus_ring(ImDrawList* dl, ImVec2 lo, ImVec2 hi, float unit) {
    // The ring lies 4 units outside the control and is at least 2 pixels thick, so it stays
    // visible at small scales.
    const float pad = 4 * unit;
    dl->AddRect({lo.x - pad, lo.y - pad}, {hi.x + pad, hi.y + pad}, rgb(0xFFD23F), 10 * unit, 0,
                std::max(2.0f, 4 * unit));
}

}  // namespace

void DrawGuiPass(const std::vector<GuiItem>& items, Vector2 s, const FontFaces& fonts,
                 Vector2 mouse, bool mouse_down, const GuiTexts& measure) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    // Decoration such as corners, shadow and ring is sized by this, while rectangles follow `s`,
    // which may differ in x and y.
    const float unit = std::max(measure.px_per_unit, 1e-3f);
    int clips = 0;
    for (const GuiItem& item : items) {
        ImVec2 lo = at({item.rect.x, item.rect.y}, s);
        ImVec2 hi = at({item.rect.xMax(), item.rect.yMax()}, s);
        // The mouse is compared unscaled, so it must come in window pixels. The right and bottom
        // edges are outside, so two touching controls are never both under it.
        bool under_mouse = mouse.x >= lo.x && mouse.x < hi.x && mouse.y >= lo.y && mouse.y < hi.y;
        switch (item.kind) {
            case GuiItem::Kind::Label: {
                // In its style: its colour, alignment, weight and size (GUI pixels).
                const GuiStyle& st = item.style;
                const bool bold = st.fontStyle == FontStyle::Bold;
                // The smaller scale is used so that text does not outgrow the tighter axis: size
                // 20 at a scale of 2 by 1.5 is 30 pixels.
                text_in(dl, bold ? fonts.bold : fonts.regular,
                        static_cast<float>(st.fontSize) * std::min(s.x, s.y), lo, hi, item.text,
                        Pack(st.textColor), st.alignment, bold, measure);
                break;
            }
            case GuiItem::Kind::Button: {
                ImU32 fill = under_mouse && mouse_down ? darker(kButton) : rgb(kButton);
                // Capped at half the height, where the ends are already half circles.
                const float r = std::min(10 * unit, (hi.y - lo.y) / 2);
                // The shadow, 3 units lower, goes in first so that the button covers all but its
                // lower edge.
                dl->AddRectFilled({lo.x, lo.y + 3 * unit}, {hi.x, hi.y + 3 * unit},
                                  IM_COL32(0, 0, 0, 45), r);
                dl->AddRectFilled(lo, hi, fill, r);
                // The label at 45% of the button's height, smaller if it does not fit.
                text_in(dl, fonts.bold, 0.45f * (hi.y - lo.y), lo, hi, item.text, IM_COL32_WHITE,
                        TextAnchor::MiddleCenter, true, measure);
                if (item.focused) focus_ring(dl, lo, hi, unit);
                break;
            }
            case GuiItem::Kind::Slider: {
                float mid = (lo.y + hi.y) / 2;
                dl->AddRectFilled({lo.x, mid - 2}, {hi.x, mid + 2}, rgb(kTrack), 2);
                float span = item.right - item.left;
                // The span keeps its sign, so a slider may run backwards: left 10, right 0 and
                // value 2.5 give -7.5 / -10 = 0.75. Equal ends would divide by zero, so the knob
                // rests at the left.
                float t = span != 0 ? std::clamp((item.value - item.left) / span, 0.0f, 1.0f) : 0;
                float knob = std::max(4.0f, (hi.y - lo.y) * 0.4f);
                // The knob's centre stays one radius inside both ends. For a control 200 wide and
                // 20 high the radius is 8 and the travel 184, so t = 0.5 puts it at 8 + 92 = 100.
                float x = lo.x + knob + t * std::max(0.0f, hi.x - lo.x - 2 * knob);
                dl->AddCircleFilled({x, mid}, knob, rgb(kButton));
                if (item.focused) focus_ring(dl, lo, hi, unit);
                break;
            }
            case GuiItem::Kind::ScrollBegin:
                dl->AddRectFilled(lo, hi, IM_COL32(255, 255, 255, 60), 4);
                // Intersected with the clip already in force, so a nested view cannot draw outside
                // its parent.
                dl->PushClipRect(lo, hi, true);
                ++clips;
                break;
            case GuiItem::Kind::ScrollEnd:
                // An end without a begin is ignored, since popping would remove a clip that this
                // pass did not push.
                if (clips > 0) {
                    dl->PopClipRect();
                    --clips;
                }
                break;
        }
    }
    // Views left open are closed here, because the background list is shared and a leftover clip
    // would cut whatever is added to it next.
    while (clips-- > 0)
        dl->PopClipRect();
}

namespace {

void object_tree(const GameObject& o) {
    // ImGui shows only what precedes "##" but makes the node's identity from the whole label, so
    // the address keeps objects of the same name apart.
    const std::string label = o.name() + (o.activeSelf() ? "" : "  (inactive)") + "##" +
                              std::to_string(reinterpret_cast<uintptr_t>(&o));
    // Grey follows the whole chain of parents and the suffix only the object's own flag, so an
    // active child of an inactive parent is grey without the suffix.
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 150, 150, 255));
    bool open = ImGui::TreeNode(label.c_str());
    // Popped before the early return, as every pushed colour needs its pop whether the node is
    // open or not.
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    if (!open) return;
    for (const auto& c : o.components())
        ImGui::BulletText("%s%s", c->type().name.c_str(), c->enabled() ? "" : " (disabled)");
    for (const Transform* child : o.transform().children())
        object_tree(child->gameObject());
    // Only an open node is popped, which is why a closed one returns above.
    ImGui::TreePop();
}

}  // namespace

void DrawOverlay(const Engine& engine, const std::deque<float>& frame_times,
                 const std::string& title) {
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({420, 560}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.85f);
    if (!ImGui::Begin("Developer (F1)")) {
        // Begin returns false for a collapsed window, yet End is still due.
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted(title.c_str());
    // PlotLines reads one contiguous array, which a deque does not offer.
    std::vector<float> times(frame_times.begin(), frame_times.end());
    float last = times.empty() ? 0 : times.back();
    float worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.1f ms (worst %.1f)", last, worst);
    // The scale reaches at least 33 ms, so short frames look short instead of filling the graph. A
    // worst frame of 50 ms stretches it to 50.
    ImGui::PlotLines("frame", times.data(), static_cast<int>(times.size()), 0, caption, 0,
                     std::max(33.0f, worst), ImVec2(0, 70));
    ImGui::Text("scene %s   time scale %.2f   frame %lld", engine.scene_name().c_str(),
                engine.timeScale(), static_cast<long long>(engine.frame_count()));
    if (ImGui::CollapsingHeader("Objects", ImGuiTreeNodeFlags_DefaultOpen)) {
        ImGui::BeginChild("objects", ImVec2(0, 260), true);
        for (const GameObject* root : engine.roots())
            object_tree(*root);
        ImGui::EndChild();
    }
    if (ImGui::CollapsingHeader("Log", ImGuiTreeNodeFlags_DefaultOpen)) {
        const auto& lines = engine.log().lines();
        // The last 14 lines: with 20 in the log it starts at 6. The test comes first because the
        // subtraction is unsigned and would wrap for a shorter log.
        size_t from = lines.size() > 14 ? lines.size() - 14 : 0;
        for (size_t i = from; i < lines.size(); ++i)
            ImGui::TextWrapped("%9.3f %s", lines[i].time, lines[i].text.c_str());
    }
    ImGui::End();
}

}  // namespace platform::window
