#include "platform/window/gui_draw.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/engine.h"
#include "platform/core/registry.h"
#include "platform/services/log.h"

namespace platform::window {

namespace {

ImU32 rgb(int hex, float alpha = 1) {
    return IM_COL32((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF,
                    static_cast<int>(alpha * 255));
}
ImU32 darker(int hex) {
    auto c = [&](int shift) { return static_cast<int>(((hex >> shift) & 0xFF) * 0.85f); };
    return IM_COL32(c(16), c(8), c(0), 255);
}

constexpr int kButton = 0x1F4E9C;
constexpr int kTrack = 0xBFC3C8;

ImVec2 at(Vector2 p, Vector2 s) {
    return {p.x * s.x, p.y * s.y};
}

// Text of `size` pixels in `r`, wrapped to its width, placed as `centered` says; listed in
// `measure` when `listed`.
void text_in(ImDrawList* dl, ImFont* font, float size, ImVec2 lo, ImVec2 hi, const std::string& t,
             ImU32 color, bool centered, bool bold, const GuiTexts& measure, bool listed = true) {
    float width = std::max(1.0f, hi.x - lo.x - 4);
    ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, width, t.c_str());
    ImVec2 p = centered ? ImVec2((lo.x + hi.x - extent.x) / 2, (lo.y + hi.y - extent.y) / 2)
                        : ImVec2(lo.x + 2, lo.y + 1);
    if (measure.drawn && listed) {
        ImVec4 c = ImGui::ColorConvertU32ToFloat4(color);
        measure.drawn->push_back({"GUI text \"" + t + "\"",
                                  {p.x, p.y, extent.x, extent.y},
                                  {c.x, c.y, c.z, c.w},
                                  size / std::max(measure.px_per_unit, 1e-3f),
                                  bold,
                                  false});
    }
    if (measure.hide) return;
    dl->AddText(font, size, p, color, t.c_str(), nullptr, width);
}

}  // namespace

void DrawGuiPass(const std::vector<GuiItem>& items, Vector2 s, const FontFaces& fonts,
                 Vector2 mouse, bool mouse_down, const GuiTexts& measure) {
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    float text_size = 16 * std::min(s.x, s.y);
    int clips = 0;
    for (const GuiItem& item : items) {
        ImVec2 lo = at({item.rect.x, item.rect.y}, s);
        ImVec2 hi = at({item.rect.xMax(), item.rect.yMax()}, s);
        bool under_mouse = mouse.x >= lo.x && mouse.x < hi.x && mouse.y >= lo.y && mouse.y < hi.y;
        switch (item.kind) {
            case GuiItem::Kind::Label:
                // White text with a soft shadow reads on the sky and on the street alike.
                text_in(dl, fonts.regular, text_size, {lo.x + 1, lo.y + 1}, {hi.x + 1, hi.y + 1},
                        item.text, IM_COL32(0, 0, 0, 140), false, false, measure, false);
                text_in(dl, fonts.regular, text_size, lo, hi, item.text, IM_COL32_WHITE, false,
                        false, measure);
                break;
            case GuiItem::Kind::Button: {
                ImU32 fill = under_mouse && mouse_down ? darker(kButton) : rgb(kButton);
                dl->AddRectFilled({lo.x + 1, lo.y + 2}, {hi.x + 1, hi.y + 2}, IM_COL32(0, 0, 0, 50),
                                  6);
                dl->AddRectFilled(lo, hi, fill, 6);
                text_in(dl, fonts.bold, text_size, lo, hi, item.text, IM_COL32_WHITE, true, true,
                        measure);
                break;
            }
            case GuiItem::Kind::Slider: {
                float mid = (lo.y + hi.y) / 2;
                dl->AddRectFilled({lo.x, mid - 2}, {hi.x, mid + 2}, rgb(kTrack), 2);
                float span = item.right - item.left;
                float t = span != 0 ? std::clamp((item.value - item.left) / span, 0.0f, 1.0f) : 0;
                float knob = std::max(4.0f, (hi.y - lo.y) * 0.4f);
                float x = lo.x + knob + t * std::max(0.0f, hi.x - lo.x - 2 * knob);
                dl->AddCircleFilled({x, mid}, knob, rgb(kButton));
                break;
            }
            case GuiItem::Kind::ScrollBegin:
                dl->AddRectFilled(lo, hi, IM_COL32(255, 255, 255, 60), 4);
                dl->PushClipRect(lo, hi, true);
                ++clips;
                break;
            case GuiItem::Kind::ScrollEnd:
                if (clips > 0) {
                    dl->PopClipRect();
                    --clips;
                }
                break;
        }
    }
    while (clips-- > 0)
        dl->PopClipRect();
}

namespace {

void object_tree(const GameObject& o) {
    const std::string label = o.name() + (o.activeSelf() ? "" : "  (inactive)") + "##" +
                              std::to_string(reinterpret_cast<uintptr_t>(&o));
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 150, 150, 255));
    bool open = ImGui::TreeNode(label.c_str());
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    if (!open) return;
    for (const auto& c : o.components())
        ImGui::BulletText("%s%s", c->type().name.c_str(), c->enabled() ? "" : " (disabled)");
    for (const Transform* child : o.transform().children())
        object_tree(child->gameObject());
    ImGui::TreePop();
}

}  // namespace

void DrawOverlay(const Engine& engine, const std::deque<float>& frame_times,
                 const std::string& title) {
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({420, 560}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowBgAlpha(0.85f);
    if (!ImGui::Begin("Developer (F1)")) {
        ImGui::End();
        return;
    }
    ImGui::TextUnformatted(title.c_str());
    std::vector<float> times(frame_times.begin(), frame_times.end());
    float last = times.empty() ? 0 : times.back();
    float worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.1f ms (worst %.1f)", last, worst);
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
        size_t from = lines.size() > 14 ? lines.size() - 14 : 0;
        for (size_t i = from; i < lines.size(); ++i)
            ImGui::TextWrapped("%9.3f %s", lines[i].time, lines[i].text.c_str());
    }
    ImGui::End();
}

}  // namespace platform::window
