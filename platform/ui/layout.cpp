#include "platform/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "platform/gui/gui.h"
#include "platform/services/input.h"
#include "platform/ui/ui.h"

namespace platform {

namespace {
std::optional<SafeInsets> device_insets;
}  // namespace

void SetDeviceSafeInsets(std::optional<SafeInsets> insets) {
    device_insets = insets;
}

Rect SafeArea(int width, int height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    if (device_insets && width > 0 && height > 0) {
        const SafeInsets& i = *device_insets;
        return {i.left, i.top, std::max(w - i.left - i.right, 0.0f),
                std::max(h - i.top - i.bottom, 0.0f)};
    }
    if (width <= 0 || height <= 0 || w <= 2 * h)
        return {0, 0, std::max(w, 0.0f), std::max(h, 0.0f)};
    float dx = std::round(0.04f * w), dy = std::round(0.03f * h);
    return {dx, dy, w - 2 * dx, h - 2 * dy};
}

namespace {

// The UI's own types are used as they are (never subclassed), so an exact type match finds them
// without a cast through every component of the object.
template <class T>
T* find_exact(const GameObject& obj) {
    for (auto& c : obj.components()) {
        const Component& component = *c;  // a named reference: typeid(*c) evaluates a call
        if (typeid(component) == typeid(T)) return static_cast<T*>(c.get());
    }
    return nullptr;
}

// Rectangles that do not meet give a size of 0, not a negative one: 0..10 and 20..30 start at 20
// with width 0.
Rect intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The origin scales too, because canvas units and pixels share the screen's top left corner as
// zero.
Rect scaled(Rect r, float s) {
    return {r.x * s, r.y * s, r.width * s, r.height * s};
}

Canvas* canvas_of(const GameObject& obj) {
    return find_exact<Canvas>(obj);
}

// Starts at the parent, so a canvas on `obj` itself does not count.
bool under_a_canvas(const GameObject& obj) {
    for (Transform* p = obj.transform().parent(); p; p = p->parent())
        if (canvas_of(p->gameObject())) return true;
    return false;
}

float scale_of(const GameObject& canvas_obj, int width, int height) {
    const CanvasScaler* s = find_exact<CanvasScaler>(canvas_obj);
    return s ? s->ScaleFactor(static_cast<float>(width), static_cast<float>(height)) : 1.0f;
}

// An object's rectangle in its canvas's units, given its parent's and the safe area's.
Rect place(const GameObject& obj, Rect parent, Rect safe_units) {
    // An object without a RectTransform takes its parent's rectangle unchanged. Walker::visit
    // applies the same rule within its single component pass, so a change here has to be made
    // there too.
    const RectTransform* rt = find_exact<RectTransform>(obj);
    if (!rt) return parent;
    return rt->Place(rt->safeArea ? intersect(parent, safe_units) : parent);
}

// True for `reveal` and each of its ancestors; a null `reveal` matches nothing.
bool on_chain(const GameObject& obj, const GameObject* reveal) {
    for (const GameObject* o = reveal; o;
         o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
        if (o == &obj) return true;
    return false;
}

// Lays out one root canvas. `out` is shared by all canvases and only appended to, while the other
// fields hold for this canvas alone. What an object passes down travels in visit's arguments, so
// siblings cannot affect each other.
struct Walker {
    UiLayout& out;
    Canvas* canvas;
    float scale;
    Rect safe_units;
    const GameObject* reveal;

    // `shown`: every object above is active (as activeInHierarchy, but also for a scene that
    // was built and not started, as lint sees it).
    void visit(GameObject& obj, int parent, Rect parent_units, float alpha, bool taps, bool shown) {
        // Returning here leaves out the whole subtree as well.
        if (obj.destroyed()) return;
        // One pass over the components for the two that shape the layout.
        const RectTransform* rt = nullptr;
        const CanvasGroup* group = nullptr;
        for (auto& c : obj.components()) {
            const Component& component = *c;
            const std::type_info& t = typeid(component);
            if (t == typeid(RectTransform))
                rt = static_cast<const RectTransform*>(c.get());
            else if (t == typeid(CanvasGroup))
                group = static_cast<const CanvasGroup*>(c.get());
        }
        Rect units = parent_units;
        if (rt)
            units = rt->Place(rt->safeArea ? intersect(parent_units, safe_units) : parent_units);
        // A hidden object still gets a node and a rectangle; only its flags differ, so find()
        // works on closed panels too.
        shown =
            shown && canvas->enabled() && (obj.activeSelf() || (reveal && on_chain(obj, reveal)));
        // A group acts on its own object as well as on those below. Opacities multiply, so 0.5
        // inside 0.5 gives 0.25, and once `taps` is false no deeper group can turn it back on.
        if (group) {
            alpha *= group->alpha;
            if (!group->interactable || !group->blocksRaycasts) taps = false;
        }
        UiNode node;
        node.object = &obj;
        node.canvas = canvas;
        node.rect = scaled(units, scale);
        node.scale = scale;
        node.alpha = alpha;
        node.parent = parent;
        node.shown = shown;
        node.takes_taps = shown && taps && alpha > 0;
        // The index this node is about to get. Children keep it as their parent, since a pointer
        // would break when the vector grows; a parent's index is always lower than its child's, so
        // walks upward end at -1.
        int self = static_cast<int>(out.nodes.size());
        out.nodes.push_back(node);
        for (Transform* child : obj.transform().children())
            visit(child->gameObject(), self, units, alpha, taps, shown);
    }
};

// Where each node's subtree ends in the draw order (nodes are laid out depth first, so a
// subtree is the run of nodes from its root to its end).
std::vector<size_t> subtree_ends(const UiLayout& layout) {
    std::vector<size_t> end(layout.nodes.size());
    for (size_t i = layout.nodes.size(); i-- > 0;) {
        end[i] = std::max(end[i], i + 1);
        if (int p = layout.nodes[i].parent; p >= 0)
            end[static_cast<size_t>(p)] = std::max(end[static_cast<size_t>(p)], end[i]);
    }
    return end;
}

// One panel at a time: the topmost panel up and the panels of its group keep taps from what is
// drawn before them, cover it with the backdrop, and hide what should not stand beside them.
void apply_panels(UiLayout& out, const GameObject* reveal) {
    struct Up {
        size_t node;
        const ModalPanel* panel;
    };
    std::vector<Up> up;
    for (size_t i = 0; i < out.nodes.size(); ++i) {
        const UiNode& n = out.nodes[i];
        const ModalPanel* m = find_exact<ModalPanel>(*n.object);
        if (!m || !m->enabled() || !n.shown || n.alpha <= 0) continue;
        if (reveal && !on_chain(*n.object, reveal)) continue;
        up.push_back({i, m});
    }
    if (up.empty()) return;
    const std::vector<size_t> end = subtree_ends(out);
    const Up& top = up.back();
    std::vector<Up> members;
    for (const Up& u : up)
        if (&u == &top || (!top.panel->group.empty() && u.panel->group == top.panel->group))
            members.push_back(u);
    auto in_members = [&](size_t k) {
        return std::any_of(members.begin(), members.end(),
                           [&](const Up& m) { return k >= m.node && k < end[m.node]; });
    };
    size_t reach = 0;  // nodes from here on are drawn above every member
    bool replaces = false;
    for (const Up& m : members) {
        reach = std::max(reach, end[m.node]);
        replaces = replaces || m.panel->replaces;
        if (m.panel->backdrop.a > 0 && out.backdrop_at < 0) out.backdrop = m.panel->backdrop;
    }
    out.panel = static_cast<int>(top.node);
    if (out.backdrop.a > 0) out.backdrop_at = static_cast<int>(members.front().node);
    auto hide = [&](size_t k) {
        out.nodes[k].alpha = 0;
        out.nodes[k].takes_taps = false;
    };
    for (size_t k = 0; k < reach; ++k) {
        if (in_members(k)) continue;
        out.nodes[k].takes_taps = false;
        out.nodes[k].behind_panel = true;
    }
    // Replaced panels, and groups that hide behind panels, with everything under them.
    std::vector<char> hidden(out.nodes.size(), 0);
    for (const Up& u : up)
        if (replaces && !in_members(u.node))
            for (size_t k = u.node; k < end[u.node]; ++k)
                hidden[k] = 1;
    for (size_t k = 0; k < out.nodes.size(); ++k) {
        const UiNode& n = out.nodes[k];
        if (n.parent >= 0 && hidden[static_cast<size_t>(n.parent)]) hidden[k] = 1;
        if (const CanvasGroup* g = find_exact<CanvasGroup>(*n.object); g && g->hideBehindPanels)
            hidden[k] = hidden[k] || !in_members(k);
        if (hidden[k]) hide(k);
    }
}

}  // namespace

// --- Components. ------------------------------------------------------------------------------

namespace {
bool finite(Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}
// NaN fails both comparisons and so counts as outside.
bool unit(float f) {
    return f >= 0 && f <= 1;
}
}  // namespace

void RectTransform::CheckLoaded(std::vector<std::string>& problems) const {
    auto field = [&](const char* name, const std::string& what) {
        problems.push_back(std::string("field ") + name + ": " + what);
    };
    const std::pair<const char*, Vector2> all[] = {{"anchorMin", anchorMin},
                                                   {"anchorMax", anchorMax},
                                                   {"pivot", pivot},
                                                   {"anchoredPosition", anchoredPosition},
                                                   {"sizeDelta", sizeDelta}};
    for (auto& [name, v] : all)
        if (!finite(v)) field(name, "not a finite number");
    // Only finite values are tested, so a broken anchor is reported once and not twice.
    for (auto& [name, v] : {all[0], all[1]})
        if (finite(v) && (!unit(v.x) || !unit(v.y))) field(name, "anchors lie in 0..1");
    if (anchorMin.x > anchorMax.x || anchorMin.y > anchorMax.y)
        field("anchorMax", "below anchorMin");
    // Between stretched anchors a negative sizeDelta is a margin; between equal ones it is the
    // size itself.
    if ((anchorMin.x == anchorMax.x && sizeDelta.x < 0) ||
        (anchorMin.y == anchorMax.y && sizeDelta.y < 0))
        field("sizeDelta", "negative size");
}

// With parent {0, 0, 200, 100}, all anchors and pivots 0.5, position (10, 0) and size (40, 20),
// the pivot lands at (110, 50) and the result is {90, 40, 40, 20}.
Rect RectTransform::Place(Rect parent) const {
    float ax0 = parent.x + anchorMin.x * parent.width, ax1 = parent.x + anchorMax.x * parent.width;
    float ay0 = parent.y + anchorMin.y * parent.height,
          ay1 = parent.y + anchorMax.y * parent.height;
    // sizeDelta adds to the span between the anchors: anchors 0 and 1 on a 200 wide parent with
    // -20 give 180. A margin larger than the span gives 0.
    float w = std::max(0.0f, ax1 - ax0 + sizeDelta.x);
    float h = std::max(0.0f, ay1 - ay0 + sizeDelta.y);
    float px = ax0 + pivot.x * (ax1 - ax0) + anchoredPosition.x;
    float py = ay0 + pivot.y * (ay1 - ay0) + anchoredPosition.y;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

void CanvasScaler::CheckLoaded(std::vector<std::string>& problems) const {
    // Written as a negated "is good" test so that NaN, which fails every comparison, is reported
    // too.
    if (!(referenceResolution.x > 0 && referenceResolution.y > 0 &&
          std::isfinite(referenceResolution.x) && std::isfinite(referenceResolution.y)))
        problems.push_back("field referenceResolution: both sides must be above 0");
    if (!(matchWidthOrHeight >= 0 && matchWidthOrHeight <= 1))
        problems.push_back("field matchWidthOrHeight: lies in 0..1");
}

float CanvasScaler::ScaleFactor(float width, float height) const {
    // Keeps zero and negative values out of log2, and gives callers a factor they can divide by.
    if (width <= 0 || height <= 0 || referenceResolution.x <= 0 || referenceResolution.y <= 0)
        return 1;
    float lw = std::log2(width / referenceResolution.x);
    float lh = std::log2(height / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    // Blends the two ratios as powers of two, so doubling and halving weigh the same. A width
    // ratio of 2 and a height ratio of 1 at m = 0.5 give 2^0.5, about 1.41.
    return std::exp2(lw + (lh - lw) * m);
}

// --- Layout. ------------------------------------------------------------------------------------

const UiNode* UiLayout::find(const GameObject& obj) const {
    for (const UiNode& n : nodes)
        if (n.object == &obj) return &n;
    return nullptr;
}

void LayoutUi(Engine& engine, int width, int height, UiLayout& out, const GameObject* reveal) {
    out.width = width;
    out.height = height;
    out.safe = SafeArea(width, height);
    out.nodes.clear();
    // Root canvases in scene order, then stably by sorting order.
    std::vector<Canvas*> canvases;
    for (GameObject* root : engine.roots()) {
        // Depth first: a canvas below a plain object is a root canvas too.
        std::vector<GameObject*> stack{root};
        while (!stack.empty()) {
            GameObject* o = stack.back();
            stack.pop_back();
            if (o->destroyed()) continue;
            if (Canvas* c = canvas_of(*o)) {
                canvases.push_back(c);
                continue;  // canvases nested in a canvas are part of it
            }
            auto& kids = o->transform().children();
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back(&(*it)->gameObject());
        }
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    for (Canvas* c : canvases) {
        float s = scale_of(c->gameObject(), width, height);
        bool above = true;  // the canvas's own parents
        for (Transform* p = c->transform().parent(); p; p = p->parent())
            above = above && (p->gameObject().activeSelf() || on_chain(p->gameObject(), reveal));
        Walker w{out, c, s, scaled(out.safe, 1 / s), reveal};
        Rect screen_units{0, 0, static_cast<float>(width) / s, static_cast<float>(height) / s};
        w.visit(c->gameObject(), -1, screen_units, 1, true, above);
    }
    out.panel = out.backdrop_at = -1;
    out.backdrop = Color::clear();
    apply_panels(out, reveal);
}

UiLayout LayoutUi(Engine& engine, int width, int height) {
    UiLayout out;
    LayoutUi(engine, width, height, out);
    return out;
}

UiLayout LayoutUi(Engine& engine) {
    return LayoutUi(engine, engine.gui().screen_width(), engine.gui().screen_height());
}

namespace {
// On a node that is shown: enabled and interactable.
bool takes_taps(const Button& button) {
    return button.enabled() && button.interactable;
}
}  // namespace

Button* HitTest(const UiLayout& layout, Vector2 p, const UiNode** blocker) {
    if (blocker) *blocker = nullptr;
    // Last drawn is topmost, so the first node that accepts or stops the tap decides.
    for (auto it = layout.nodes.rbegin(); it != layout.nodes.rend(); ++it) {
        if (!it->takes_taps || !it->rect.Contains(p)) continue;
        // A button that is disabled or not interactable is passed over, but an image on the same
        // object can still stop the tap below.
        if (Button* b = find_exact<Button>(*it->object); b && takes_taps(*b)) return b;
        const Image* img = find_exact<Image>(*it->object);
        if (!img || !img->raycastTarget || !img->enabled()) continue;
        // Stopped here: the tap belongs to the panel, or to a button holding it.
        for (int i = it->parent; i >= 0; i = layout.nodes[static_cast<size_t>(i)].parent) {
            // Lets an image inside a button, such as its icon, press that button. The ancestor's
            // rectangle is not tested, so a part sticking out counts too.
            const UiNode& up = layout.nodes[static_cast<size_t>(i)];
            if (Button* b = find_exact<Button>(*up.object); b && takes_taps(*b) && up.takes_taps)
                return b;
        }
        // Points into `layout.nodes` and lasts only until that layout is refilled.
        if (blocker) *blocker = &*it;
        return nullptr;
    }
    return nullptr;
}

// Looks at neither active state nor groups, so a hidden object gets its rectangle as well.
std::optional<Rect> ScreenRect(const GameObject& obj, int width, int height, float* scale) {
    // The chain from the root canvas down to `obj`.
    std::vector<const GameObject*> chain;
    const GameObject* canvas = nullptr;
    for (const Transform* t = &obj.transform(); t; t = t->parent()) {
        chain.push_back(&t->gameObject());
        // A canvas nested in another is an ordinary object here; the climb goes on to the root
        // canvas, whose scaler sets the units.
        if (canvas_of(t->gameObject()) && !under_a_canvas(t->gameObject())) {
            canvas = &t->gameObject();
            break;
        }
    }
    // `scale` is left untouched in this case.
    if (!canvas) return std::nullopt;
    float s = scale_of(*canvas, width, height);
    if (scale) *scale = s;
    Rect safe_units = scaled(SafeArea(width, height), 1 / s);
    Rect units{0, 0, static_cast<float>(width) / s, static_cast<float>(height) / s};
    // From the canvas down, because each rectangle depends on its parent's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        units = place(**it, units, safe_units);
    return scaled(units, s);
}

// --- Taps. --------------------------------------------------------------------------------------

UiTaps::UiTaps(Engine& engine) : engine_(engine) {
    engine.add_module(this);
}

// Does not touch the engine: it may be half gone (it drops its modules before what it keeps).
UiTaps::~UiTaps() = default;

// Found among the engine's modules, not in a list of our own: a static list would die before an
// engine held in a longer-lived static, whose teardown would then search freed memory.
UiTaps& UiTaps::of(Engine& engine) {
    if (UiTaps* t = engine.module<UiTaps>()) return *t;
    auto t = std::make_shared<UiTaps>(engine);  // the engine owns it from here
    engine.keep(t);
    return *t;
}

void UiTaps::gui_end() {
    keyboard();
    const auto& taps = engine_.input().taps();
    // Frames without a tap skip the layout.
    if (taps.empty()) return;
    const Gui& gui = engine_.gui();
    bool laid_out = false;
    for (size_t i = 0; i < taps.size(); ++i) {
        // Only the first tap can have been the GUI's click; later ones in the frame still go to
        // the buttons.
        if (i == 0 && gui.click_taken()) continue;
        if (!laid_out) {
            LayoutUi(engine_, gui.screen_width(), gui.screen_height(), layout_);
            laid_out = true;
        }
        // A click may change the UI (open a panel, load a scene): each tap sees the UI as the
        // click before it left it.
        if (Button* b = HitTest(layout_, taps[i])) {
            b->Click();
            // The next layout waits for another tap, so a single click costs one pass here.
            laid_out = false;
        }
    }
}

}  // namespace platform

namespace platform {

void UiTaps::count_shortcuts(const std::vector<KeyCode>& keys, int by) {
    for (KeyCode k : keys)
        if ((shortcuts_[k] += by) <= 0) shortcuts_.erase(k);
}

Button* UiTaps::focused() const {
    // The focus is stored as an id and looked up on each call; the cast gives null when the id
    // leads to no button.
    return dynamic_cast<Button*>(engine_.component(focus_));
}

void UiTaps::keyboard() {
    const Input& in = engine_.input();
    bool shift = in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
    auto any_down = [&](std::initializer_list<KeyCode> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](KeyCode k) { return in.GetKeyDown(k); });
    };
    // Tab goes in reading order; the arrows (and a pad) by row and column, towards `dir`.
    int step = 0;
    Vector2 dir;
    if (in.GetKeyDown(KeyCode::Tab))
        step = shift ? -1 : 1;
    else if (any_down({KeyCode::DownArrow, KeyCode::DPadDown}))
        step = 1, dir = {0, 1};
    else if (any_down({KeyCode::RightArrow, KeyCode::DPadRight}))
        step = 1, dir = {1, 0};
    else if (any_down({KeyCode::UpArrow, KeyCode::DPadUp}))
        step = -1, dir = {0, -1};
    else if (any_down({KeyCode::LeftArrow, KeyCode::DPadLeft}))
        step = -1, dir = {-1, 0};
    bool enter = any_down({KeyCode::Return, KeyCode::GamepadA});
    bool escape = any_down({KeyCode::Escape, KeyCode::GamepadB, KeyCode::GamepadStart});
    // The layout is looked at only for a key that could tap something: most keys drive.
    bool shortcut_down = false;
    for (const auto& [k, live] : shortcuts_)
        if (live > 0 && in.GetKeyDown(k)) shortcut_down = true;
    if (step == 0 && !enter && !escape && !shortcut_down) return;
    const Gui& gui = engine_.gui();
    LayoutUi(engine_, gui.screen_width(), gui.screen_height(), layout_);
    // The buttons a tap at their centre reaches, in reading order; the last one drawn of those
    // that Escape presses.
    std::vector<std::pair<Vector2, Button*>> reachable;
    Button* back = nullptr;
    Button* shortcut = nullptr;
    for (const UiNode& n : layout_.nodes) {
        Button* b = find_exact<Button>(*n.object);
        if (!b || !n.takes_taps || !takes_taps(*b)) continue;
        if (HitTest(layout_, n.rect.center()) != b) continue;
        if (b->escape) back = b;
        if (b->focusable) reachable.emplace_back(n.rect.center(), b);
        for (KeyCode k : b->keys)
            if (in.GetKeyDown(k)) shortcut = b;
    }
    // The screen's back or pause button, or a button's own key; the focus keys wait for the
    // screen it leads to.
    if (escape && back) {
        back->Click();
        return;
    }
    if (shortcut) {
        shortcut->Click();
        return;
    }
    if (step == 0 && !enter) return;
    std::stable_sort(reachable.begin(), reachable.end(), [](const auto& a, const auto& b) {
        return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
    });
    Button* current = focused();
    auto it = std::find_if(reachable.begin(), reachable.end(),
                           [&](const auto& r) { return r.second == current; });
    if (it == reachable.end()) current = nullptr, focus_ = {};
    if (step != 0 && !reachable.empty() && current && (dir.x != 0 || dir.y != 0)) {
        // The nearest that way: its distance along the arrow plus twice its offset across (the
        // button just below before one far down and aside); none that way keeps the focus.
        const Vector2 from = it->first;
        float best = 0;
        for (const auto& [at, b] : reachable) {
            const Vector2 d = at - from;
            const float along = d.x * dir.x + d.y * dir.y;
            if (along <= 0.5f) continue;
            const float score = along + 2 * std::fabs(d.x * dir.y - d.y * dir.x);
            if (focus_ == current->id() || score < best) focus_ = b->id(), best = score;
        }
    } else if (step != 0 && !reachable.empty()) {
        int n = static_cast<int>(reachable.size());
        int at = current ? static_cast<int>(it - reachable.begin()) : (step > 0 ? -1 : n);
        Button* next = reachable[static_cast<size_t>(((at + step) % n + n) % n)].second;
        focus_ = next->id();
    } else if (enter && current) {
        current->Click();
    }
}

}  // namespace platform
