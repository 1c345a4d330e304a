#pragma once
// PlayControls: what the player's hands reach while the level plays. The on-screen driving and
// walking controls show only while the player can use them: they hide while a panel is up (the
// briefing, pause, an end panel), while a cutscene camera is drawn in place of the play cameras,
// and while the level holds the player's vehicle (driving disabled, or made kinematic). Once an end
// panel is up the player's vehicle brakes to a stop and takes no more driving input.
//
// The controls hide through a CanvasGroup on each control canvas (added when the canvas has
// none): opacity 0, no taps. Their objects stay active, so the gameplay manager's set-up and the
// level scripts see the same objects they switch.

#include <string>
#include <vector>

#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace game {

class PlayControls : public platform::Component {
  public:
    using ObjectRef = platform::Ref<platform::GameObject>;

    std::vector<ObjectRef> controls;   // the control canvases (vehicle HUD, bike HUD, touch rig)
    std::vector<ObjectRef> panels;     // while one of these is up, the controls hide
    std::vector<ObjectRef> endPanels;  // while one of these is up, the vehicles brake
    std::vector<ObjectRef> vehicles;   // the player's vehicles
    std::vector<ObjectRef> cameras;    // the play cameras; any other camera drawn is a cutscene

    template <class V>
    void fields(V& v) {
        v("controls", controls);
        v("panels", panels);
        v("endPanels", endPanels);
        v("vehicles", vehicles);
        v("cameras", cameras);
    }

    void LateUpdate() override;
    void Lint(std::vector<std::string>& problems) const override;

    // Whether the controls are hidden now (as the last update left them).
    bool hidden() const { return hidden_; }

  private:
    static bool AnyUp(const std::vector<ObjectRef>& objects);
    bool VehicleHeld() const;    // an active vehicle of the player's cannot be driven
    bool CutsceneShown() const;  // the camera drawn is none of the play cameras
    void Show(bool on);

    bool hidden_ = false;
    bool applied_ = false;  // the groups have been set at least once
};

}  // namespace game
