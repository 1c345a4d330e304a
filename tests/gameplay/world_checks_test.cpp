// The world rules of the gameplay scene: each way of spoiling the town or a level's placement
// is reported by patrol lint, and a part file's bad collider stops the load with its place named.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/lint.h"
#include "platform/core/engine.h"
#include "platform/render/render.h"
#include "platform/scene_io/scene_file.h"
#include "platform/world/walker.h"

namespace {

using Change = std::function<void(platform::Engine&)>;

// Loads the real gameplay scene, spoils one thing in it and returns the problem lines the linter
// reports. The scene is registered as a builder that reads the file, builds the objects and then
// applies the change, so the linter sees the spoiled state as if it had been stored that way. The
// table test runs this once per case on a new engine, so changes do not add up. The last test
// skips the linter and gives build_scene a small scene with an included part file.
std::vector<std::string> lint_gameplay(const Change& change) {
    platform::Engine e;
    const std::string dir = app::default_assets_dir() + "/scenes";
    // The builder is kept by the engine and run later, so it holds its own copies of the directory
    // and the change.
    e.register_scene("GamePlay", [dir, change](platform::Engine& eng) {
        platform::Json data;
        std::string err;
        for (const auto& p : platform::read_scene_file(dir + "/GamePlay.json", data))
            err += p;
        // A file that could not be read ends here, before anything is built from it.
        if (!err.empty()) return err;
        for (const auto& p : platform::build_scene(eng, data, "GamePlay.json", dir))
            err += p;
        // Comes after building because the changes look objects up by name.
        if (change) change(eng);
        return err;
    });
    return app::LintScene(e, "GamePlay");
}

platform::GameObject& object(platform::Engine& e, const char* name) {
    platform::GameObject* o = e.FindAny(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
}

// Takes x and z from the target and keeps the object's own height. Something at (5, 1, 5) moved
// onto a thing at (20, 0, 30) ends at (20, 1, 30).
void move_onto(platform::Engine& e, const char* what, const char* onto) {
    platform::Vector3 p = object(e, onto).transform().position();
    platform::Vector3 q = object(e, what).transform().position();
    object(e, what).transform().set_position({p.x, q.y, p.z});
}

// True when some line contains the part. Separate calls may be met by different lines, unlike the
// search in the table test.
bool has_problem(const std::vector<std::string>& problems, const std::string& part) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

TEST(WorldChecks, EachMisplacedThingIsReported) {
    struct Case {
        const char* what;
        Change change;
        std::vector<std::string> expected;  // parts of one problem line
    };
    const Case cases[] = {
        {"a building over a level volume",
         [](platform::Engine& e) { move_onto(e, "Building0", "L1Arrival"); },
         {"GamePlay: volume Level1/L1Arrival at ", "lies inside ", "/Building0"}},
        {"a start point inside a building",
         [](platform::Engine& e) { move_onto(e, "level3startposition", "Building7"); },
         {"GamePlay: start point StartPoints/level3startposition", "lies inside ", "/Building7"}},
        {"a walker's waypoint inside a building",
         [](platform::Engine& e) {
             // Made here and not in the file, so its path in the report is the bare name. Adding
             // it to the walker's list is what makes it a waypoint.
             platform::GameObject& wp = e.CreateObject("L6Bend");
             move_onto(e, "L6Bend", "Building3");
             object(e, "L6Officer1").GetComponent<platform::Walker>()->waypoints.push_back(&wp);
         },
         {"GamePlay: waypoint L6Bend at ", "/Building3"}},
        {"an objective far from every street",
         [](platform::Engine& e) {
             // The same coordinates appear in the expected line, so the two must be changed
             // together.
             object(e, "L5Goal").transform().set_position({-150, 1, 230});
         },
         {"GamePlay: objective Level5/L5Goal at [-150, 1, 230] touches no street, pavement or "
          "square"}},
        {"a start point off every street",
         [](platform::Engine& e) {
             object(e, "level8startposition").transform().set_position({-150, 0.8f, 230});
         },
         {"GamePlay: start point StartPoints/level8startposition at [-150, 0.8, 230] stands on "
          "no street, pavement or square"}},
        {"a beacon off every street",
         [](platform::Engine& e) {
             object(e, "L5Beacon").transform().set_position({-150, 3, 230});
         },
         {"GamePlay: beacon Level5/L5Beacon at [-150, 3, 230] stands on no street"}},
        {"a barrier arm lying along its own hinge axis",
         [](platform::Engine& e) {
             auto* r = object(e, "L3BarrierArm").GetComponent<platform::MeshRenderer>();
             r->size = {0.3f, 0.3f, 11};
             // Eleven long in z around -5.5, the arm runs from 0 to -11, starting at its pivot and
             // lying along the axis it turns about.
             r->center = {0, 0, -5.5f};
         },
         {"GamePlay: barrier Level3/L3Barrier: its arm Level3/L3BarrierArm turns about its own "
          "length"}},
        {"a copied template stored hidden",
         [](platform::Engine& e) { object(e, "L10BombTemplate").SetActive(false); },
         {"component MissionAI: field timeBomb: template Level10/L10Templates/L10BombTemplate "
          "is stored inactive"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems = lint_gameplay(c.change);
        // All parts must stand in the same line, in whatever order. They leave out measured
        // positions where those depend on the town, and further problem lines do no harm.
        bool found = std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return std::all_of(c.expected.begin(), c.expected.end(),
                               [&](const std::string& part) { return p.find(part) != p.npos; });
        });
        EXPECT_TRUE(found) << c.what << ": got " << ::testing::PrintToString(problems);
    }
}

TEST(WorldChecks, APartFileColliderOfNegativeSizeStopsTheLoad) {
    namespace fs = std::filesystem;
    fs::path dir = app::make_temp_dir("world_checks");
    fs::create_directories(dir / "Town");
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before build_scene reads it.
    std::ofstream(dir / "Town" / "walls.json") << R"({"objects": [{"name": "Walls", "children": [
             {"name": "Wall", "components": [{"type": "BoxCollider", "size": [4, -2, 1]}]}]}]})";
    platform::Json data = platform::Json::parse(
        R"({"objects": [{"name": "TownRoot", "include": "Town/walls.json"}]})");
    platform::Engine e;
    // The scene itself comes from memory and the name serves the messages; just the include is
    // read, from below dir.
    std::vector<std::string> errors = platform::build_scene(e, data, "scenes/Town.json", dir);
    // Removed before the assertions, since a failing ASSERT leaves the test at once.
    fs::remove_all(dir);
    ASSERT_FALSE(errors.empty());
    // The report must name the part file, the object's path through the including object, and the
    // field.
    EXPECT_TRUE(has_problem(errors, "scenes/Town/walls.json")) << errors.front();
    EXPECT_TRUE(has_problem(errors, "TownRoot/Walls/Wall")) << errors.front();
    EXPECT_TRUE(has_problem(errors, "field size")) << errors.front();
}

}  // namespace
