#pragma once
// QuitPanel: leaving the game from the main menu, on a desktop. The menu's quit button (also
// what Escape presses there) opens a Yes/No panel; Yes quits, No (or Escape again) closes it.
// Elsewhere (a phone) the quit button is hidden; while a panel of `notWhile` is up (the consent
// panel) it takes no taps. Either way Escape on the menu then does nothing visible.

#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace game {

class QuitPanel : public platform::Component {
  public:
    platform::Ref<platform::GameObject> pnQuit;   // the Yes/No panel, hidden at the start
    platform::Ref<platform::GameObject> btnQuit;  // the menu's quit button, shown on a desktop
    std::vector<platform::Ref<platform::GameObject>> notWhile;  // no quitting while these show

    template <class V>
    void fields(V& v) {
        v("pnQuit", pnQuit);
        v("btnQuit", btnQuit);
        v("notWhile", notWhile);
    }

    void Start() override;
    void Update() override;
    void btn_Quit();
    void btn_QuitYes();
    void btn_QuitNo();
};

}  // namespace game
