/*
 * Checks scenes and collects their problems as lines of text. LintAll loads the mesh library once
 * and hands it to LintScene for each scene. LintScene loads the scene without starting it, then
 * gathers findings from its components, mesh names, dumped numbers, UI layout and the checks
 * registered under its name. A check must be registered before its scene is linted to have any
 * effect.
 */
#include "app/lint.h"

#include <cmath>
#include <map>
#include <ostream>

#include "app/game_app.h"
#include "app/ui_checks.h"
#include "platform/render/mesh_library.h"
#include "platform/render/render.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/log.h"

namespace app {

namespace {
std::multimap<std::string, SceneCheck>& checks() {
    // Built on first use, so register_scene_check can be called from static initialisers in other
    // files, whatever order they run in. A multimap lets one scene have several checks.
    static std::multimap<std::string, SceneCheck> m;
    return m;
}

// Every number below `value` that is infinite or NaN (a 1e39 in a float field reads as
// infinity), named by its field path.
void non_finite(const platform::Json& value, const std::string& where,
                std::vector<std::string>& out) {
    // Integers cannot be infinite or NaN, so only floats are tested. The path grows on the way
    // down: starting from "a", the value {"b": [0, inf]} is reported as a.b[1].
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        out.push_back(where + ": not a finite number (" +
                      platform::format_number(value.get<double>()) + ")");
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i)
            non_finite(value[i], where + "[" + std::to_string(i) + "]", out);
    } else if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            non_finite(it.value(), where + "." + it.key(), out);
    }
}

// The dumped objects' transforms and component fields.
void non_finite_fields(const platform::Json& objects, const std::string& parent,
                       std::vector<std::string>& out) {
    for (const platform::Json& o : objects) {
        // Children get the parent's path with a slash, so Logo under Canvas is named Canvas/Logo;
        // a root has no leading slash.
        const std::string path = (parent.empty() ? "" : parent + "/") + o.value("name", "");
        for (const char* key : {"position", "rotation"})
            if (o.contains(key)) non_finite(o[key], "object " + path + ": " + key, out);
        // A missing "components" or "children" key reads as an empty array, which also ends the
        // recursion.
        for (const platform::Json& c : o.value("components", platform::Json::array())) {
            const std::string where = "object " + path + ": component " + c.value("type", "");
            for (auto it = c.begin(); it != c.end(); ++it)
                non_finite(it.value(), where + ": field " + it.key(), out);
        }
        non_finite_fields(o.value("children", platform::Json::array()), path, out);
    }
}
}  // namespace

void register_scene_check(const std::string& scene, SceneCheck check) {
    checks().emplace(scene, std::move(check));
}

std::vector<std::string> LintScene(platform::Engine& engine, const std::string& scene,
                                   const platform::MeshLibrary* meshes) {
    std::vector<std::string> problems;
    std::string err = engine.load_scene_now(scene, /*start=*/false);
    if (!err.empty()) {
        // Nothing else can be checked without a loaded scene, so the load error is the whole
        // result.
        problems.push_back(err);
        return problems;
    }
    for (platform::GameObject* o : engine.all_objects()) {
        for (auto& c : o->components()) {
            // Findings go into a list of their own first, so that the scene, object and component
            // can be put in front of each.
            std::vector<std::string> own;
            c->Lint(own);
            if (meshes) {
                // Stays empty for a component that is neither kind of mesh renderer. The test
                // below runs for those too, so it relies on known() accepting an empty name.
                std::string_view mesh;
                if (auto* m = dynamic_cast<const platform::MeshRenderer*>(c.get())) mesh = m->mesh;
                if (auto* m = dynamic_cast<const platform::SkinnedMeshRenderer*>(c.get()))
                    mesh = m->mesh;
                if (!meshes->known(mesh))
                    own.push_back(
                        "mesh '" + std::string(mesh) +
                        "' is neither a stock mesh nor in the mesh library (draws a box)");
            }
            for (auto& p : own)
                problems.push_back(scene + ": object " + o->transform().path() + ": component " +
                                   c->type().name + ": " + p);
        }
    }
    {
        std::vector<std::string> own;
        non_finite_fields(platform::dump_scene(engine)["objects"], "", own);
        for (auto& p : own)
            problems.push_back(scene + ": " + p);
    }
    std::vector<std::string> ui;
    CheckUiLayout(engine, ui);
    for (auto& p : ui)
        problems.push_back(scene + ": " + p);
    // A scene with no registered checks gives an empty range, and the loop does nothing.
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
    platform::MeshLibrary meshes;
    // Problems in the mesh files are printed first and count towards the total, so they alone are
    // enough for status 1.
    auto library_problems = meshes.LoadFolder(game.assets_dir() + "/meshes");
    for (auto& p : library_problems)
        out << p << "\n";
    int total = static_cast<int>(library_problems.size());
    auto scenes = game.scenes();
    for (const std::string& s : scenes) {
        auto problems = LintScene(game.engine(), s, &meshes);
        for (auto& p : problems)
            out << p << "\n";
        total += static_cast<int>(problems.size());
    }
    out << scenes.size() << " scenes checked, " << total << " problems\n";
    return total == 0 ? 0 : 1;
}

}  // namespace app
