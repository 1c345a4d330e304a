// The front end's and the gameplay scene's own rules, checked by `patrol lint` on the stored
// scene (built, not started): the names that flows and scenarios reach objects by, the buttons'
// bindings, and the active states the scenes must be stored with.

#include <string>
#include <vector>

#include "app/lint.h"
#include "frontend/level_selection.h"
#include "frontend/loading_scene.h"
#include "frontend/main_menu_ui.h"
#include "frontend/privacy_policy_controller.h"
#include "frontend/splash_scene.h"
#include "gameplay/game_manager.h"
#include "gameplay/level_manager.h"
#include "gameplay/mission_ui.h"
#include "platform/ui/ui.h"

namespace app {
namespace {

using platform::Engine;
using platform::GameObject;
using Problems = std::vector<std::string>;

// Walks the objects in engine order and returns the component from the first one that has it. A
// second object with the same component goes unnoticed, and null means there is none, so callers
// test the result before using it.
template <class T>
T* first_of(Engine& e) {
    for (GameObject* o : e.all_objects())
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
}

// A button reached by `path` whose first binding calls `handler`.
void expect_button(Engine& e, const std::string& path, const std::string& handler, Problems& out) {
    // Filled in by FindAny with the number of objects the path matches.
    int matches = 0;
    GameObject* o = e.FindAny(path, &matches);
    // Tested before the null check and before the button is looked at, so an ambiguous path is
    // reported as such and no single match is judged in place of the others. Each return here ends
    // the check, so one call adds at most one problem.
    if (matches > 1)
        return out.push_back("'" + path + "' names " + std::to_string(matches) + " objects");
    if (!o) return out.push_back("no object '" + path + "'");
    auto* b = o->GetComponent<platform::Button>();
    if (!b) return out.push_back("'" + path + "' carries no button");
    // The empty test must come first, because onClick[0] may only be read when there is a binding.
    if (b->onClick.empty() || b->onClick[0].handler != handler)
        out.push_back("'" + path + "' does not call " + handler);
}

// A field's object is named after the field, and alone in bearing that name, so scenarios and
// flows reach it, and no other object, by that name.
void expect_named(Engine& e, const platform::Ref<GameObject>& ref, const std::string& field,
                  Problems& out) {
    // An empty reference must stop here, since the next line dereferences it.
    if (!ref) return out.push_back(field + " is empty");
    if (ref->name() != field)
        return out.push_back(field + " refers to '" + ref->name() +
                             "', which is not named after it");
    // The referenced object already bears the name, so a count of 2 means one other object shares
    // it. Only the count matters, so the object FindAny returns is dropped.
    int matches = 0;
    e.FindAny(field, &matches);
    if (matches > 1) out.push_back("'" + field + "' names " + std::to_string(matches) + " objects");
}

// A null object adds no problem, so callers may pass the content of an empty reference straight
// in.
void expect_stored(const GameObject* o, const std::string& what, bool active, Problems& out) {
    if (o && o->activeSelf() != active)
        out.push_back(what + " must be stored " + (active ? "active" : "inactive"));
}

// False when either object is null. A true result therefore guarantees a non-null ancestor, which
// check_gameplay relies on when it prints the ancestor's name.
bool inside(const GameObject* o, const GameObject* ancestor) {
    return o && ancestor && o->transform().IsChildOf(ancestor->transform());
}

void check_main_menu(Engine& e, Problems& out) {
    auto* menu = first_of<game::MainMenuUI>(e);
    // Ends the check because the menu is dereferenced next; the other missing parts only add a
    // line and let the check go on.
    if (!menu) return out.push_back("no MainMenuUI");
    expect_named(e, menu->TemporaryLoading, "TemporaryLoading", out);
    if (!first_of<game::PrivacyPolicyController>(e)) out.push_back("no consent panel");
    // In these scenes a button is usually named after its handler, so one string serves as both
    // path and handler.
    for (const char* h : {"btn_Play", "btn_rate_Now", "btn_More_Fun", "btn_RemoveAds",
                          "OnClickContinueButton", "OnClickPrivayButton"})
        expect_button(e, h, h, out);
    if (!e.FindAny("PromoWidgets")) out.push_back("no PromoWidgets root");
}

void check_level_selection(Engine& e, Problems& out) {
    auto* screen = first_of<game::LevelSelection>(e);
    if (!screen) return out.push_back("no LevelSelection");
    // A wrong count doesn't end the check: with nine entries this line is added and Level1 to
    // Level9 are still checked below.
    if (screen->levels.size() != 10) out.push_back("levels must hold the ten level buttons");
    // Slots count from 0 and names from 1, so levels[0] must be Level1 and levels[9] must be
    // Level10.
    for (size_t i = 0; i < screen->levels.size(); ++i) {
        const std::string name = "Level" + std::to_string(i + 1);
        if (!screen->levels[i] || screen->levels[i]->gameObject().name() != name)
            out.push_back("levels[" + std::to_string(i) + "] must be " + name);
        // Looks the button up by name, not through the slot, so it is checked even when the slot
        // is empty or holds another button.
        expect_button(e, name, "btnSelectLevel", out);
    }
    expect_button(e, "btn_back", "btn_back", out);
    // Both pictures ship, so the scene's author can switch multipleLocks either way.
    if (screen->lockSprite.empty()) out.push_back("lockSprite is empty");
    // Measured against the actual number of levels, not against ten; surplus pictures are
    // accepted.
    if (screen->multipleLockSprite.size() < screen->levels.size())
        out.push_back("multipleLockSprite needs a picture for every level");
}

void check_splash(Engine& e, Problems& out) {
    if (!first_of<game::SplashScene>(e)) out.push_back("no SplashScene");
}

void check_loading(Engine& e, Problems& out) {
    if (!first_of<game::LoadingScene>(e)) out.push_back("no LoadingScene");
    auto* bar = first_of<game::loadinin>(e);
    // A missing component and an empty fillbar give the same message.
    if (!bar || !bar->fillbar) out.push_back("no loadinin driving a progress bar");
}

void check_gameplay(Engine& e, Problems& out) {
    auto* gm = first_of<game::GameManager>(e);
    auto* lm = first_of<game::LevelManager>(e);
    auto* ui = first_of<game::MissionUI>(e);
    // All three are dereferenced throughout the rest of the check, so it can't go on without any
    // one of them.
    if (!gm || !lm || !ui)
        return out.push_back("needs a GameManager, a LevelManager and a MissionUI");

    // Names.
    const std::pair<const char*, const platform::Ref<GameObject>*> named[] = {
        {"pnLevelComplete", &gm->pnLevelComplete},
        {"pnGamePlay", &gm->pnGamePlay},
        {"pnGameOver", &gm->pnGameOver},
        {"pnPause", &gm->pnPause},
        {"nextButton", &gm->nextButton},
        {"pnPleaseWait", &gm->pnPleaseWait},
        {"map", &gm->map},
        {"canvasquad", &gm->canvasquad},
        {"vehcanvas", &gm->vehcanvas},
        {"vehcamera", &gm->vehcamera},
        {"touchrig", &gm->touchrig},
        {"aaaa", &gm->aaaa},
        {"panelMission", &ui->panelMission},
        {"gameobje", &ui->gameobje},
    };
    // The string in each pair is both the label in messages and the name the object must have, so
    // renaming a field means changing its string and the scene's object together.
    for (const auto& [field, ref] : named)
        expect_named(e, *ref, field, out);
    expect_button(e, "nextButton", "btn_Next", out);
    for (const char* h :
         {"btn_pause", "btn_resume", "btnCloseBriefing", "btnOpenBriefing", "yes", "no"})
        expect_button(e, h, h, out);
    // The button names repeat from panel to panel, so each is looked up by a path such as
    // "pnPause/btn_Replay"; a bare name matching several objects would be reported as ambiguous.
    for (const char* panel : {"pnGameOver", "pnLevelComplete", "aaaa", "pnPause"})
        for (const char* h : {"btn_Replay", "btn_MainMenu"})
            expect_button(e, std::string(panel) + "/" + h, h, out);
    if (lm->Levels.size() != 10) out.push_back("LevelManager.Levels must hold the ten level roots");
    if (lm->playerSpawns.size() != 10)
        out.push_back("LevelManager.playerSpawns must hold ten points");
    if (ui->missions.size() != 10) out.push_back("MissionUI.missions must hold ten briefings");

    // Stored active states.
    for (const char* f :
         {"pnPause", "pnLevelComplete", "pnGameOver", "pnPleaseWait", "aaaa", "canvasquad"})
        expect_stored(e.FindAny(f), f, false, out);
    expect_stored(ui->panelMission.get(), "panelMission", false, out);
    expect_stored(ui->gameobje.get(), "gameobje", false, out);
    // Only these slots must be stored inactive. The bound test skips those a shorter list lacks:
    // with four players, slots 1 and 3 are checked and 4 is passed over.
    for (int i : {1, 3, 4})
        if (static_cast<size_t>(i) < gm->player.size())
            expect_stored(gm->player[i].get(), "player[" + std::to_string(i) + "]", false, out);
    // Messages count from 1, so Levels[0] is reported as "level root 1".
    for (size_t i = 0; i < lm->Levels.size(); ++i)
        expect_stored(lm->Levels[i].get(), "level root " + std::to_string(i + 1), false, out);
    // The label is built before expect_stored can pass over a null object, so the null test is
    // needed here too; the empty label is never printed.
    for (const auto* ref : {&gm->pnGamePlay, &gm->vehcanvas, &gm->vehcamera, &gm->map})
        expect_stored(ref->get(), ref->get() ? ref->get()->name() : "", true, out);

    // Placement: the last level's panel is not inside the others', and the please-wait
    // overlay is outside every panel the flows hide.
    if (inside(gm->aaaa.get(), gm->pnLevelComplete.get()))
        out.push_back("aaaa lies inside pnLevelComplete");
    for (const auto* ref : {&gm->pnGamePlay, &gm->pnPause, &gm->pnLevelComplete, &gm->pnGameOver,
                            &gm->aaaa, &ui->panelMission})
        if (inside(gm->pnPleaseWait.get(), ref->get()))
            out.push_back("pnPleaseWait lies inside " + ref->get()->name());
}

// Initialising this constant registers the checks as a side effect, so no other code has to call
// them by name. It runs during static initialisation, whose order between source files isn't
// fixed, so the lambda shouldn't depend on another file's dynamically initialised globals.
[[maybe_unused]] const bool registered = [] {
    register_scene_check("Splash", check_splash);
    register_scene_check("MainMenu", check_main_menu);
    register_scene_check("LevelSelection", check_level_selection);
    register_scene_check("LoadingScene", check_loading);
    register_scene_check("GamePlay", check_gameplay);
    return true;
}();

}  // namespace
}  // namespace app
