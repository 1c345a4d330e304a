#pragma once
// The retained-mode UI, headless: canvases, group opacity, labels, images, raw images and
// buttons as components whose state tests and scenarios read.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/object.h"

namespace platform {

struct Picture;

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
};

// Opacity for everything under its object.
class CanvasGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    template <class V>
    void fields(V& v) {
        v("alpha", alpha);
        v("interactable", interactable);
    }
};

class Text : public Component {
  public:
    std::string text;
    Color color = Color::black();
    int fontSize = 14;
    template <class V>
    void fields(V& v) {
        v("text", text);
        v("color", color);
        v("fontSize", fontSize);
    }
};

class Image : public Component {
  public:
    std::string sprite;  // picture name
    float fillAmount = 1;
    Color color = Color::white();
    template <class V>
    void fields(V& v) {
        v("sprite", sprite);
        v("fillAmount", fillAmount);
        v("color", color);
    }
};

// Shows a texture, e.g. a downloaded picture.
class RawImage : public Component {
  public:
    std::string textureName;
    std::shared_ptr<const Picture> texture;
    template <class V>
    void fields(V& v) {
        v("texture", textureName);
    }
};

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

class Button : public Component {
  public:
    bool interactable = true;
    std::vector<ButtonBinding> onClick;
    template <class V>
    void fields(V& v) {
        v("interactable", interactable);
        v("onClick", onClick);
    }
    // A tap: does nothing unless the button is active, enabled and interactable. Returns
    // whether it was taken. A taken tap plays the one-shot `kClickClip` unless a handler played
    // a sound itself.
    bool Click();
    static constexpr const char* kClickClip = "click";
    // Code-side listeners, called after the bound handlers.
    void AddListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }

  private:
    std::vector<std::function<void()>> listeners_;
};

}  // namespace platform
