/*
 * Start sets what is visible at first, Update polls the blocking panels and makes the quit button
 * tappable or not, and the handlers open the panel, close it or quit.
 */
#include "frontend/quit_panel.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/app.h"
#include "platform/ui/ui.h"

namespace game {

PATROL_COMPONENT(QuitPanel, t) {
    t.handler("btn_Quit", &QuitPanel::btn_Quit);
    t.handler("btn_QuitYes", &QuitPanel::btn_QuitYes);
    t.handler("btn_QuitNo", &QuitPanel::btn_QuitNo);
}

namespace {
// An empty list or null references give false, and a panel hidden through its parent does not
// count as showing.
bool any_showing(const std::vector<platform::Ref<platform::GameObject>>& objects) {
    for (const auto& ref : objects)
        if (platform::GameObject* o = ref.get(); o && o->activeInHierarchy()) return true;
    return false;
}
}  // namespace

void QuitPanel::Start() {
    if (platform::GameObject* panel = pnQuit.get()) panel->SetActive(false);
    if (platform::GameObject* button = btnQuit.get()) button->SetActive(engine().app().desktop());
    // Sets the button's interactable state at once instead of leaving it to the first Update.
    Update();
}

void QuitPanel::Update() {
    platform::GameObject* button = btnQuit.get();
    auto* b = button ? button->GetComponent<platform::Button>() : nullptr;
    const bool offered = !any_showing(notWhile);
    if (b && b->interactable != offered) b->interactable = offered;
}

void QuitPanel::btn_Quit() {
    // Checked again here because a blocking panel may have appeared since Update last set the
    // button.
    if (!engine().app().desktop() || any_showing(notWhile)) return;
    if (platform::GameObject* panel = pnQuit.get()) panel->SetActive(true);
}

void QuitPanel::btn_QuitYes() {
    engine().app().Quit();
}

void QuitPanel::btn_QuitNo() {
    if (platform::GameObject* panel = pnQuit.get()) panel->SetActive(false);
}

}  // namespace game
