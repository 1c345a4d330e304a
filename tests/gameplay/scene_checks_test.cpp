// patrol lint's rules for the front-end and gameplay scenes: the shipped files pass, and each way
// of spoiling a rule that the flows and scenarios rely on is reported.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/lint.h"
#include "frontend/level_selection.h"
#include "frontend/loading_scene.h"
#include "platform/core/engine.h"
#include "platform/scene_io/scene_file.h"

namespace {

using Change = std::function<void(platform::Engine&)>;

// Lints the shipped scene `name` after `change` has spoilt it (nothing when empty).
std::vector<std::string> lint_changed(const std::string& name, const Change& change) {
    // A fresh engine for each call keeps the damage of one case out of the next.
    platform::Engine e;
    const std::string dir = app::default_assets_dir() + "/scenes";
    // Captured by value, so the builder owns its strings and change and does not depend on this
    // function's locals.
    e.register_scene(name, [dir, name, change](platform::Engine& eng) {
        platform::Json data;
        std::string err;
        for (const auto& p : platform::read_scene_file(dir + "/" + name + ".json", data))
            err += p;
        // Stops here when reading reported a problem, so build_scene is not given data that failed
        // to load.
        if (!err.empty()) return err;
        for (const auto& p : platform::build_scene(eng, data, name + ".json", dir))
            err += p;
        // Runs after build_scene because the changes look up objects that exist only then. An
        // empty std::function tests false, and calling it would throw std::bad_function_call.
        if (change) change(eng);
        return err;
    });
    return app::LintScene(e, name);
}

// FindAny has to reach inactive objects as well: canvasquad is stored hidden, and one case looks
// it up in order to show it.
platform::GameObject& object(platform::Engine& e, const char* name) {
    platform::GameObject* o = e.FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
}

// The baseline for the test below. A rule that also fired on the unspoilt scene would still
// satisfy that test, since it only searches for its expected line.
TEST(SceneChecks, ShippedScenesPass) {
    for (const char* scene : {"Splash", "MainMenu", "LevelSelection", "LoadingScene", "GamePlay"})
        EXPECT_EQ(lint_changed(scene, {}), std::vector<std::string>()) << scene;
}

TEST(SceneChecks, EachSpoiltRuleIsReported) {
    struct Case {
        const char* scene;
        const char* what;
        Change change;
        std::string problem;
    };
    // Both duplicate cases hide the copy they create, so the reported count of 2 has to include
    // inactive objects.
    const Case cases[] = {
        {"GamePlay", "a second pnPause",
         [](platform::Engine& e) { e.CreateObject("pnPause").SetActive(false); },
         "GamePlay: 'pnPause' names 2 objects"},
        {"GamePlay", "a second gameobje",
         [](platform::Engine& e) { e.CreateObject("gameobje").SetActive(false); },
         "GamePlay: 'gameobje' names 2 objects"},
        {"GamePlay", "canvasquad stored shown",
         [](platform::Engine& e) { object(e, "canvasquad").SetActive(true); },
         "GamePlay: canvasquad must be stored inactive"},
        {"GamePlay", "the please-wait overlay inside the play HUD",
         [](platform::Engine& e) {
             object(e, "pnPleaseWait").transform().SetParent(&object(e, "pnGamePlay").transform());
         },
         "GamePlay: pnPleaseWait lies inside pnGamePlay"},
        {"LevelSelection", "no shared lock picture",
         [](platform::Engine& e) {
             object(e, "LevelSelection").GetComponent<game::LevelSelection>()->lockSprite.clear();
         },
         "LevelSelection: lockSprite is empty"},
        {"LevelSelection", "a lock picture short",
         [](platform::Engine& e) {
             // Drops one picture from the end and leaves lockSprite filled, so this row exercises
             // the per-level list separately from the shared picture in the row above.
             object(e, "LevelSelection")
                 .GetComponent<game::LevelSelection>()
                 ->multipleLockSprite.pop_back();
         },
         "LevelSelection: multipleLockSprite needs a picture for every level"},
        {"LoadingScene", "a bar nobody fills",
         [](platform::Engine& e) {
             // The loadinin component stays in place and only its bar is cleared, so finding the
             // component is not enough to satisfy the rule.
             object(e, "LoadingScene").GetComponent<game::loadinin>()->fillbar.reset();
         },
         "LoadingScene: no loadinin driving a progress bar"},
        {"Splash", "no splash component",
         [](platform::Engine& e) { e.DestroyImmediate(&object(e, "SplashScene")); },
         "Splash: no SplashScene"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> problems = lint_changed(c.scene, c.change);
        // The problem must match a whole line exactly, but other lines may stand beside it, since
        // one change can trip several rules.
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.problem), problems.end())
            << c.what << ": expected \"" << c.problem << "\"";
    }
}

}  // namespace
