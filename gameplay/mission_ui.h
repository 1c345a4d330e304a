#pragma once
// MissionUI: shows the selected level's briefing when the gameplay scene starts; closing the
// briefing is what lets game time run.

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
    std::vector<std::string> missions;  // one briefing per level, entry 0 for level 1

    template <class V>
    void fields(V& v) {
        v("txtMission", txtMission);
        v("panelMission", panelMission);
        v("gameobje", gameobje);
        v("missions", missions);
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
};

}  // namespace game
