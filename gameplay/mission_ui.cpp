/*
 * Shows the briefing for the level held in Preferences, then ties the panel to game time: opening
 * it sets the scale to 0, closing it sets the scale to 1. An empty object reference skips only the
 * step that uses it.
 */
#include "gameplay/mission_ui.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(MissionUI, t) {
    t.handler("btnCloseBriefing", &MissionUI::btnCloseBriefing);
    t.handler("btnOpenBriefing", &MissionUI::btnOpenBriefing);
    t.handler("yes", &MissionUI::yes);
    t.handler("no", &MissionUI::no);
}

void MissionUI::Start() {
    const int level = Preferences::Instance().Level();
    // Done before the range check below, so level 9 still gets its extra prompt when missions
    // holds only five entries.
    if ((level == 3 || level == 6 || level == 9) && gameobje) gameobje->SetActive(true);
    if (panelMission) panelMission->SetActive(true);
    // Out-of-range progress shows the panel with whatever text the scene gave it.
    if (level < 1 || level > static_cast<int>(missions.size())) {
        platform::log("MissionUI: no briefing for level " + std::to_string(level));
        return;
    }
    // The range check above keeps level - 1 between 0 and size - 1, so the cast to an unsigned
    // index cannot wrap.
    if (txtMission) txtMission->text = missions[static_cast<size_t>(level - 1)];
}

void MissionUI::btnCloseBriefing() {
    if (panelMission) panelMission->SetActive(false);
    engine().set_timeScale(1);
}

void MissionUI::btnOpenBriefing() {
    engine().set_timeScale(0);
    if (panelMission) panelMission->SetActive(true);
}

void MissionUI::yes() {
    if (gameobje) gameobje->SetActive(false);
}

void MissionUI::no() {
    if (gameobje) gameobje->SetActive(false);
}

void MissionUI::Lint(std::vector<std::string>& problems) const {
    if (!txtMission) problems.push_back("txtMission is empty");
    if (!panelMission) problems.push_back("panelMission is empty");
    if (!gameobje) problems.push_back("gameobje is empty");
    if (missions.empty()) problems.push_back("missions holds no briefing");
}

}  // namespace game
