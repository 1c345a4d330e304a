#pragma once
// The retained-mode UI, headless: canvases, group opacity, labels, images, raw images and
// buttons as components whose state tests and scenarios read. Where each sits on the screen is
// scene data too: a RectTransform on a UI object and a CanvasScaler on its canvas (the layout
// itself, the hit test and the tap dispatch are in platform/ui/layout.h).
//
// Coordinates follow the screen: pixels, origin at the top left, y down. Anchors and pivots are
// fractions of the parent's rectangle measured the same way ((0, 0) top left, (1, 1) bottom right).

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/gui/gui.h"
#include "platform/services/input.h"

namespace platform {

struct Picture;

// --- Layout. -------------------------------------------------------------------------------

// The rectangle of a UI object, relative to its parent's: the anchors mark a box inside the
// parent (equal anchors: a point), `sizeDelta` is what the rectangle adds to that box's size,
// and the rectangle's pivot sits at `anchoredPosition` from the pivot's place in the box. A UI
// object without one fills its parent. With `safeArea` the parent's rectangle is first cut to
// the screen's safe area, which keeps buttons off a phone's rounded corners.
class RectTransform : public Component {
  public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100, 100};
    bool safeArea = false;
    template <class V>
    void fields(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("pivot", pivot);
        v("anchoredPosition", anchoredPosition);
        v("sizeDelta", sizeDelta);
        v("safeArea", safeArea);
    }
    // Anchors outside 0..1 or crossed, a negative size, a number that is not finite.
    void CheckLoaded(std::vector<std::string>& problems) const override;
    // This rectangle inside `parent` (same units as `parent`).
    Rect Place(Rect parent) const;
};

// On a canvas: its units scale from `referenceResolution` to the screen. The scale follows the
// width at `matchWidthOrHeight` 0, the height at 1, and between them geometrically. A canvas
// without one draws in screen pixels.
class CanvasScaler : public Component {
  public:
    Vector2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 1;
    template <class V>
    void fields(V& v) {
        v("referenceResolution", referenceResolution);
        v("matchWidthOrHeight", matchWidthOrHeight);
    }
    void CheckLoaded(std::vector<std::string>& problems) const override;
    // Screen pixels per canvas unit on a screen of `width` x `height`.
    float ScaleFactor(float width, float height) const;
};

// --- Canvases and groups. -------------------------------------------------------------------

// A canvas draws its children; higher sortingOrder draws on top.
class Canvas : public Component {
  public:
    int sortingOrder = 0;
    template <class V>
    void fields(V& v) {
        v("sortingOrder", sortingOrder);
    }
    // Every canvas of the running scene, active or not, in scene order.
    static std::vector<Canvas*> all();
    // Installs the engine's tap dispatch (UiTaps).
    void Awake() override;
};

// Opacity for everything under its object (multiplied down the tree). A group that is not
// interactable, does not block raycasts or sits at alpha 0 lets no tap reach a button under it.
// With `hideBehindPanels` the group is drawn and tapped only while no panel is up (a tutorial's
// prompt, which would stand beside a pause panel).
class CanvasGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool hideBehindPanels = false;
    template <class V>
    void fields(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
        v("blocksRaycasts", blocksRaycasts);
        v("hideBehindPanels", hideBehindPanels);
    }
};

// A panel or prompt, one at a time. While it is up (shown, at an opacity above 0), taps, clicks
// and the keyboard's focus reach only it, the panels of its `group` up with it (a briefing and
// its question, laid out as one), and what is drawn above them; the screen under them is covered
// by `backdrop` (opacity 0: none, for a prompt that leaves the road in view). With `replaces`,
// the other panels are not drawn while it is up: an overlay that takes their place ("Please
// wait...").
class ModalPanel : public Component {
  public:
    Color backdrop{0.106f, 0.165f, 0.267f, 0.55f};  // the officers' cap, half over the scene
    std::string group;
    bool replaces = false;
    template <class V>
    void fields(V& v) {
        v("backdrop", backdrop);
        v("group", group);
        v("replaces", replaces);
    }
};

// --- Graphics. ------------------------------------------------------------------------------

// What a text does with what does not fit: wrap onto more lines or run on (horizontally), be
// cut at the rectangle or run on (vertically).
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
inline constexpr EnumName<HorizontalWrapMode> kHorizontalWrapModeNames[] = {
    {HorizontalWrapMode::Wrap, "Wrap"}, {HorizontalWrapMode::Overflow, "Overflow"}};
inline std::span<const EnumName<HorizontalWrapMode>> enum_names(HorizontalWrapMode) {
    return kHorizontalWrapModeNames;
}
inline constexpr EnumName<VerticalWrapMode> kVerticalWrapModeNames[] = {
    {VerticalWrapMode::Truncate, "Truncate"}, {VerticalWrapMode::Overflow, "Overflow"}};
inline std::span<const EnumName<VerticalWrapMode>> enum_names(VerticalWrapMode) {
    return kVerticalWrapModeNames;
}
inline constexpr EnumName<TextAnchor> kTextAnchorNames[] = {
    {TextAnchor::UpperLeft, "UpperLeft"},       {TextAnchor::UpperCenter, "UpperCenter"},
    {TextAnchor::UpperRight, "UpperRight"},     {TextAnchor::MiddleLeft, "MiddleLeft"},
    {TextAnchor::MiddleCenter, "MiddleCenter"}, {TextAnchor::MiddleRight, "MiddleRight"},
    {TextAnchor::LowerLeft, "LowerLeft"},       {TextAnchor::LowerCenter, "LowerCenter"},
    {TextAnchor::LowerRight, "LowerRight"}};
inline std::span<const EnumName<TextAnchor>> enum_names(TextAnchor) {
    return kTextAnchorNames;
}
inline constexpr EnumName<FontStyle> kFontStyleNames[] = {{FontStyle::Normal, "Normal"},
                                                          {FontStyle::Bold, "Bold"}};
inline std::span<const EnumName<FontStyle>> enum_names(FontStyle) {
    return kFontStyleNames;
}

class Text : public Component {
  public:
    std::string text;
    Color color = Color::black();
    int fontSize = 14;  // canvas units
    // The smallest it shrinks to when it does not fit (0: three quarters of fontSize, not below
    // 12); what does not fit there ends with an ellipsis (platform/ui/text_layout.h).
    int minFontSize = 0;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    template <class V>
    void fields(V& v) {
        v("text", text);
        v("color", color);
        v("fontSize", fontSize);
        v("minFontSize", minFontSize);
        v("fontStyle", fontStyle);
        v("alignment", alignment);
        v("horizontalOverflow", horizontalOverflow);
        v("verticalOverflow", verticalOverflow);
    }
};

// How much of an image shows: all of it, or a part by `fillAmount` (gauges and timers) growing
// from the left, from the bottom, or round from the top clockwise.
enum class FillMethod { None, Horizontal, Vertical, Radial360 };
inline constexpr EnumName<FillMethod> kFillMethodNames[] = {{FillMethod::None, "None"},
                                                            {FillMethod::Horizontal, "Horizontal"},
                                                            {FillMethod::Vertical, "Vertical"},
                                                            {FillMethod::Radial360, "Radial360"}};
inline std::span<const EnumName<FillMethod>> enum_names(FillMethod) {
    return kFillMethodNames;
}

class Image : public Component {
  public:
    std::string sprite;  // sprite name
    float fillAmount = 1;
    FillMethod fillMethod = FillMethod::None;
    Color color = Color::white();
    // A modal panel's image: a tap on it goes no further down (to a button of its own object
    // or above it, if one takes taps, else nowhere).
    bool raycastTarget = false;
    template <class V>
    void fields(V& v) {
        v("sprite", sprite);
        v("fillAmount", fillAmount);
        v("fillMethod", fillMethod);
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
    // A sprite name that is not a known sprite (it would draw as a plain rectangle).
    void Lint(std::vector<std::string>& problems) const override;
};

// How a picture meets a box of another shape: drawn to the box's shape, fitted whole inside it
// (bands of the box either side), or filling it (cut at the box's edges).
enum class AspectMode { Stretch, Fit, Fill };
inline constexpr EnumName<AspectMode> kAspectModeNames[] = {
    {AspectMode::Stretch, "Stretch"}, {AspectMode::Fit, "Fit"}, {AspectMode::Fill, "Fill"}};
inline std::span<const EnumName<AspectMode>> enum_names(AspectMode) {
    return kAspectModeNames;
}

// Shows a texture, e.g. a downloaded picture, keeping its shape as `aspect` says. Without a
// picture (or with one of a zero side) the box shows `color`.
class RawImage : public Component {
  public:
    std::string textureName;
    std::shared_ptr<const Picture> texture;
    AspectMode aspect = AspectMode::Fit;
    Color color{0.749f, 0.765f, 0.784f, 1};  // the kerbs' grey
    template <class V>
    void fields(V& v) {
        v("texture", textureName);
        v("aspect", aspect);
        v("color", color);
    }
};

// Where a `width` x `height` picture goes in `box` under `mode`: the part of the box it covers,
// and the part of the picture shown there (uv, 0..1). Null for a picture with a zero side.
struct AspectPlacement {
    Rect box;
    Rect uv;
};
std::optional<AspectPlacement> PlacePicture(Rect box, int width, int height, AspectMode mode);

// A click calls, in order, each bound handler: a target object, a component type on it, a
// handler name and at most one argument.
struct ButtonBinding {
    Ref<GameObject> target;
    std::string component;
    std::string handler;
    Value arg;
    template <class V>
    void fields(V& v) {
        v("target", target);
        v("component", component);
        v("handler", handler);
        v("arg", arg);
    }
};

// Tints multiply the colour of the image on the button's object: normal, while a pointer holds
// it down, and when it is not interactable.
class Button : public Component {
  public:
    bool interactable = true;
    std::vector<ButtonBinding> onClick;
    Color normalColor = Color::white();
    Color pressedColor{0.85f, 0.85f, 0.85f, 1};
    Color disabledColor{1, 1, 1, 0.4f};
    // The screen's back or pause button: Escape taps it while a tap could reach it.
    bool escape = false;
    // Part of a menu, panel or prompt: the arrows and Return move to it and press it. A HUD's
    // buttons during play are not (false), so that the arrows drive and Return taps nothing.
    bool focusable = true;
    // Keys that tap it while a tap could reach it (a HUD button's shortcut).
    std::vector<KeyCode> keys;
    template <class V>
    void fields(V& v) {
        v("interactable", interactable);
        v("onClick", onClick);
        v("normalColor", normalColor);
        v("pressedColor", pressedColor);
        v("disabledColor", disabledColor);
        v("escape", escape);
        v("focusable", focusable);
        v("keys", keys);
    }
    // A tap: does nothing unless the button is active, enabled and interactable, and no canvas
    // on its object or an ancestor is switched off. Returns whether it was taken. A taken tap
    // plays the one-shot TapClip() unless a handler played a sound itself.
    bool Click();
    // The clip a taken tap plays: one the game registered (platform/services/clips.h), named
    // by the game at start; none until then.
    static void SetTapClip(std::string name);
    static const std::string& TapClip();
    // Code-side listeners, called after the bound handlers.
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

    // Its keys count as shortcuts while it is live (the UI looks for a button to tap only when
    // one of them goes down).
    void OnEnable() override;
    void OnDisable() override;

  private:
    std::vector<std::function<void()>> listeners_;
    std::vector<KeyCode> live_keys_;  // the keys it counted when it became live
};

}  // namespace platform
