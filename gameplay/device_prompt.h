#pragma once
// DevicePrompt: a prompt's text that names the control the player has. It shows `keys` after a
// key was used last, `gamepad` after a controller's button or stick, and `touch` after a pointer
// (the mouse or a finger); before any input, `keys` on a desktop and `touch` elsewhere. In the
// texts, "{Axis}" stands for the first key bound to that axis's positive side and "{-Axis}" for
// its negative side, of the device shown ("Press {Fire1} to fire." -> "Press F to fire."), so
// that a prompt follows the input.axis.* settings.

#include <string>

#include "platform/core/handle.h"
#include "platform/core/object.h"
#include "platform/services/input.h"
#include "platform/ui/ui.h"

namespace game {

class DevicePrompt : public platform::Component {
  public:
    std::string keys;
    std::string gamepad;
    std::string touch;
    platform::Ref<platform::Text> text;  // empty: the Text on this object

    template <class V>
    void fields(V& v) {
        v("keys", keys);
        v("gamepad", gamepad);
        v("touch", touch);
        v("text", text);
    }

    void OnEnable() override;
    void Update() override;
    void Lint(std::vector<std::string>& problems) const override;

    // The text for a device, with the keys filled in from `input`'s bindings.
    std::string TextFor(platform::InputDevice device, const platform::Input& input) const;
    // How a prompt names a key: "W", "Up", "Space", "Left Ctrl", a controller's "X", "D-pad up".
    static std::string KeyLabel(platform::KeyCode key);

  private:
    void show();
};

}  // namespace game
