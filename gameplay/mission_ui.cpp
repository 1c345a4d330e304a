#include "gameplay/mission_ui.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/ui/text_layout.h"
#include "progress/preferences.h"

namespace game {

PATROL_COMPONENT(MissionUI, t) {
    t.handler("btnCloseBriefing", &MissionUI::btnCloseBriefing);
    t.handler("btnOpenBriefing", &MissionUI::btnOpenBriefing);
    t.handler("yes", &MissionUI::yes);
    t.handler("no", &MissionUI::no);
}

namespace {
// Canvas units: between the briefing and the prompt laid out as one panel, and from the top of
// the safe area to a prompt left alone (below the HUD's row of buttons).
constexpr float kGap = 12;
constexpr float kAloneTop = 104;

// Puts `rt`'s top edge `y` units below the anchor's line, at `anchor_y` (0 top, 0.5 middle) of
// the safe area, centred across it.
void place_top(platform::RectTransform& rt, float anchor_y, float y) {
    rt.anchorMin = rt.anchorMax = {0.5f, anchor_y};
    rt.pivot = {0.5f, 0};
    rt.anchoredPosition = {0, y};
    rt.safeArea = true;
}
}  // namespace

void MissionUI::place_panels() {
    platform::RectTransform* brief =
        panelMission ? panelMission->GetComponent<platform::RectTransform>() : nullptr;
    platform::RectTransform* prompt =
        gameobje ? gameobje->GetComponent<platform::RectTransform>() : nullptr;
    if (!brief || !prompt) return;
    if (panelMission->activeSelf() && gameobje->activeSelf()) {
        // The pair's block, centred on the middle of the screen.
        const float top = -(brief->sizeDelta.y + kGap + prompt->sizeDelta.y) / 2;
        place_top(*brief, 0.5f, top);
        place_top(*prompt, 0.5f, top + brief->sizeDelta.y + kGap);
    } else {
        place_top(*brief, 0.5f, -brief->sizeDelta.y / 2);
        place_top(*prompt, 0, kAloneTop);
    }
}

void MissionUI::Start() {
    const int level = Preferences::Instance().Level();
    if ((level == 3 || level == 6 || level == 9) && gameobje) gameobje->SetActive(true);
    if (panelMission) panelMission->SetActive(true);
    place_panels();
    // Out-of-range progress shows the panel with whatever text the scene gave it.
    if (level < 1 || level > static_cast<int>(missions.size())) {
        platform::log("MissionUI: no briefing for level " + std::to_string(level));
        return;
    }
    if (txtMission) txtMission->text = missions[static_cast<size_t>(level - 1)];
}

void MissionUI::btnCloseBriefing() {
    if (panelMission) panelMission->SetActive(false);
    engine().set_timeScale(1);
    place_panels();
}

void MissionUI::btnOpenBriefing() {
    engine().set_timeScale(0);
    if (panelMission) panelMission->SetActive(true);
    // Play has begun: closing it again goes back to the game.
    if (txtClose) txtClose->text = "Resume";
    place_panels();
}

void MissionUI::yes() {
    if (gameobje) gameobje->SetActive(false);
    place_panels();
}

void MissionUI::no() {
    if (gameobje) gameobje->SetActive(false);
    place_panels();
}

void MissionUI::Lint(std::vector<std::string>& problems) const {
    if (!txtMission) problems.push_back("txtMission is empty");
    if (!panelMission) problems.push_back("panelMission is empty");
    if (!gameobje) problems.push_back("gameobje is empty");
    if (missions.empty()) problems.push_back("missions holds no briefing");
    for (size_t i = 0; txtMission && i < missions.size(); ++i)
        if (std::string at = platform::TextOverflow(*txtMission, missions[i]); !at.empty())
            problems.push_back("missions[" + std::to_string(i) +
                               "] does not fit txtMission even at its smallest size at " + at);
}

}  // namespace game
