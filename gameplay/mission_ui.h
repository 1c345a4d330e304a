#pragma once
// MissionUI: shows the selected level's briefing when the gameplay scene starts; closing the
// briefing is what lets game time run.
//
// The briefing and the extra prompt are one panel while both are up: the briefing above, the
// prompt just below it, the pair in the middle of the screen, so that neither covers the other.
// The prompt left alone (the briefing closed first) goes to the top of the screen, under the
// HUD's row of buttons, clear of the road. A briefing opened again during play is left with
// "Resume" on its close button.

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace game {

class MissionUI : public platform::Component {
  public:
    platform::Ref<platform::Text> txtMission;          // shows the briefing text
    platform::Ref<platform::GameObject> panelMission;  // the briefing panel
    platform::Ref<platform::GameObject> gameobje;      // extra prompt of levels 3, 6 and 9
    std::vector<std::string> missions;       // one briefing per level, entry 0 for level 1
    platform::Ref<platform::Text> txtClose;  // the close button's label; may be empty

    template <class V>
    void fields(V& v) {
        v("txtMission", txtMission);
        v("panelMission", panelMission);
        v("gameobje", gameobje);
        v("missions", missions);
        v("txtClose", txtClose);
    }

    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;

    // Hides the briefing, then lets game time run (scale 1).
    void btnCloseBriefing();
    // Freezes game time, then shows the briefing.
    void btnOpenBriefing();
    // Both close the extra prompt.
    void yes();
    void no();

  private:
    // Places the briefing and the prompt as the panels up say (see the top of this file).
    void place_panels();
};

}  // namespace game
