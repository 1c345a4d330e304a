#include "app/ui_checks.h"

#include "platform/ui/layout.h"
#include "platform/ui/text_layout.h"
#include "platform/ui/ui.h"

namespace app {

namespace {
bool inside(const platform::Rect& r, const platform::Rect& area) {
    constexpr float kSlack = 0.01f;  // rounding of scaled units
    return r.x >= area.x - kSlack && r.y >= area.y - kSlack && r.xMax() <= area.xMax() + kSlack &&
           r.yMax() <= area.yMax() + kSlack;
}
bool overlap(const platform::Rect& a, const platform::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}
// Whether node `i` is `root` or lies below it.
bool in_subtree(const platform::UiLayout& layout, size_t i, size_t root) {
    for (int k = static_cast<int>(i); k >= 0; k = layout.nodes[static_cast<size_t>(k)].parent)
        if (static_cast<size_t>(k) == root) return true;
    return false;
}
}  // namespace

void CheckUiLayout(platform::Engine& engine, std::vector<std::string>& problems) {
    // Every text the scene shows as it stands fits, if need be shrunk to its smallest size.
    for (const platform::UiNode& n : platform::LayoutUi(engine, 1280, 720).nodes) {
        const auto* t = n.object->GetComponent<platform::Text>();
        if (!t || !t->enabled()) continue;
        if (std::string at = platform::TextOverflow(*t, t->text); !at.empty())
            problems.push_back("text " + n.object->transform().path() +
                               " does not fit even at its smallest size (" +
                               std::to_string(static_cast<int>(platform::SmallestFontSize(*t))) +
                               " units) at " + at);
    }
    // The buttons, from the layout at any size.
    std::vector<platform::GameObject*> buttons;
    for (const platform::UiNode& n : platform::LayoutUi(engine, 1280, 720).nodes)
        if (auto* b = n.object->GetComponent<platform::Button>();
            b && b->enabled() && b->interactable)
            buttons.push_back(n.object);
    platform::UiLayout layout;
    for (const ScreenShape& shape : kScreenShapes) {
        std::string at = " at " + std::to_string(shape.width) + "x" + std::to_string(shape.height);
        for (platform::GameObject* obj : buttons) {
            platform::LayoutUi(engine, shape.width, shape.height, layout, obj);
            const platform::UiNode* node = layout.find(*obj);
            // A button its groups keep from taps (a hidden promotion widget) is never tapped.
            if (!node || !node->takes_taps) continue;
            std::string name = "button " + obj->transform().path();
            const platform::Rect screen{0, 0, float(shape.width), float(shape.height)};
            if (node->rect.width <= 0 || node->rect.height <= 0)
                problems.push_back(name + " has no area" + at);
            else if (!inside(node->rect, screen))
                problems.push_back(name + " lies outside the screen" + at);
            else if (!inside(node->rect, layout.safe))
                problems.push_back(name + " lies outside the safe area" + at);
            // Buttons drawn later lie over this one, unless they belong to a modal panel that
            // lies over it too: while that panel is open this button is not meant to be tapped.
            std::vector<size_t> modals;
            size_t self = static_cast<size_t>(node - layout.nodes.data());
            for (size_t i = self + 1; i < layout.nodes.size(); ++i) {
                const platform::UiNode& n = layout.nodes[i];
                if (!n.takes_taps || !overlap(n.rect, node->rect)) continue;
                if (auto* img = n.object->GetComponent<platform::Image>();
                    img && img->enabled() && img->raycastTarget && !in_subtree(layout, self, i))
                    modals.push_back(i);
                auto* b = n.object->GetComponent<platform::Button>();
                if (!b || !b->enabled() || !b->interactable) continue;
                bool in_modal = false;
                for (size_t m : modals)
                    in_modal = in_modal || in_subtree(layout, i, m);
                if (!in_modal)
                    problems.push_back(name + " is covered by button " +
                                       n.object->transform().path() + at);
            }
        }
    }
}

}  // namespace app
