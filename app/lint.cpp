#include "app/lint.h"

#include <map>
#include <ostream>

#include "app/game_app.h"
#include "app/ui_checks.h"

namespace app {

namespace {
std::multimap<std::string, SceneCheck>& checks() {
    static std::multimap<std::string, SceneCheck> m;
    return m;
}
}  // namespace

void register_scene_check(const std::string& scene, SceneCheck check) {
    checks().emplace(scene, std::move(check));
}

std::vector<std::string> LintScene(platform::Engine& engine, const std::string& scene) {
    std::vector<std::string> problems;
    std::string err = engine.load_scene_now(scene, /*start=*/false);
    if (!err.empty()) {
        problems.push_back(err);
        return problems;
    }
    for (platform::GameObject* o : engine.all_objects()) {
        for (auto& c : o->components()) {
            std::vector<std::string> own;
            c->Lint(own);
            for (auto& p : own)
                problems.push_back(scene + ": object " + o->transform().path() + ": component " +
                                   c->type().name + ": " + p);
        }
    }
    std::vector<std::string> ui;
    CheckUiLayout(engine, ui);
    for (auto& p : ui)
        problems.push_back(scene + ": " + p);
    auto [lo, hi] = checks().equal_range(scene);
    for (auto it = lo; it != hi; ++it) {
        std::vector<std::string> own;
        it->second(engine, own);
        for (auto& p : own)
            problems.push_back(scene + ": " + p);
    }
    engine.unload_scene();
    return problems;
}

int LintAll(GameApp& game, std::ostream& out) {
    int total = 0;
    auto scenes = game.scenes();
    for (const std::string& s : scenes) {
        auto problems = LintScene(game.engine(), s);
        for (auto& p : problems)
            out << p << "\n";
        total += static_cast<int>(problems.size());
    }
    out << scenes.size() << " scenes checked, " << total << " problems\n";
    return total == 0 ? 0 : 1;
}

}  // namespace app
