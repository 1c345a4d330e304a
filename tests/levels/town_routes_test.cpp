// Every level played on the town's streets: while a level's own scenario runs, the player's
// vehicle (or the officer on foot) never touches a building, wall or barrier and never leaves
// the streets (or, on foot, the pavements and squares), and parked cars stay where they were
// put. The
// guidance follows the level: every beacon in sight stands on an objective the minimap marks,
// and every objective the minimap marks gets a beacon.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/scenario.h"
#include "app/world_checks.h"
#include "gameplay/game_manager.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/world/minimap.h"
#include "platform/world/vehicle.h"
#include "progress/preferences.h"

namespace leveltest {
namespace {

// Watches the player's objects after every frame and notes each first offence per object.
class RouteWatch {
  public:
    explicit RouteWatch(platform::Engine& e) : e_(e) {}

    void Check() {
        if (!loaded_) {
            streets_ = app::street_areas(e_);
            squares_ = app::square_areas(e_);
            for (const app::TownBox& b : app::pavement_areas(e_))
                squares_.push_back(b);
            solids_ = app::solid_boxes(e_);
            loaded_ = !streets_.empty();
            if (!loaded_) return;
            for (platform::GameObject* o : e_.all_objects())
                if (o->name().rfind("Parked", 0) == 0)
                    parked_.push_back({o, o->transform().position()});
        }
        for (const auto& [car, at] : parked_)
            if ((car->transform().position() - at).magnitude() > 0.01f)
                Note(*car, "was moved from " + Where(at));
        for (platform::GameObject* o : e_.all_objects()) {
            if (!o->activeInHierarchy() || o->tag() != "Player") continue;
            auto* car = o->GetComponent<platform::VehicleController>();
            auto* walker = o->GetComponent<platform::CharacterController>();
            if (!car && !walker) continue;
            platform::Vector3 p = o->transform().position();
            bool on =
                app::on_area(streets_, p.x, p.z) || (!car && app::on_area(squares_, p.x, p.z));
            if (!on) Note(*o, "left the streets at " + Where(p));
            for (auto* c : o->GetComponents<platform::Collider>()) {
                if (c->isTrigger) continue;
                platform::Bounds b = c->bounds();
                for (const app::TownBox& s : solids_)
                    if (b.Intersects(s.bounds)) Note(*o, "touched " + s.name + " at " + Where(p));
            }
        }
    }
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    static std::string Where(platform::Vector3 p) {
        std::ostringstream s;
        s << "[" << p.x << ", " << p.z << "]";
        return s.str();
    }
    void Note(const platform::GameObject& o, const std::string& what) {
        std::string line = o.name() + " " + what;
        std::string key = o.name() + what.substr(0, what.find(" at "));
        for (const std::string& k : keys_)
            if (k == key) return;
        keys_.push_back(key);
        problems_.push_back(line);
    }

    platform::Engine& e_;
    bool loaded_ = false;
    std::vector<app::TownBox> streets_, squares_, solids_;
    std::vector<std::pair<platform::GameObject*, platform::Vector3>> parked_;
    std::vector<std::string> keys_, problems_;
};

// While the level is played (briefing closed, neither won nor lost): each active beacon stands
// on a shown objective marker (but for a moment's lag), and each objective marker shown at some
// point had a beacon on it at some point while it was shown.
class GuidanceWatch {
  public:
    explicit GuidanceWatch(platform::Engine& e) : e_(e) {}

    void Check() {
        game::GameManager* gm = game::GameManager::instance;
        if (!gm || gm->isCompleted || gm->isOver || e_.timeScale() == 0) return;
        std::vector<platform::GameObject*> beacons;
        std::vector<platform::MinimapMarker*> markers;
        for (platform::GameObject* o : e_.all_objects()) {
            if (!o->activeInHierarchy()) continue;
            if (auto* r = o->GetComponent<platform::MeshRenderer>(); r && r->mesh == "Beacon")
                beacons.push_back(o);
            if (auto* m = o->GetComponent<platform::MinimapMarker>();
                m && m->shown() && m->icon == "objective")
                markers.push_back(m);
        }
        const double now = e_.time();
        for (platform::GameObject* b : beacons) {
            bool marked = false;
            for (platform::MinimapMarker* m : markers)
                if (Near(*b, m->gameObject())) marked = true;
            auto it = unmarked_since_.find(b->name());
            if (marked) {
                if (it != unmarked_since_.end()) unmarked_since_.erase(it);
            } else if (it == unmarked_since_.end()) {
                unmarked_since_[b->name()] = now;
            } else if (now - it->second > kGrace) {
                Note(b->name() + " stands on no objective the minimap marks");
            }
        }
        for (platform::MinimapMarker* m : markers) {
            bool lit = false;
            for (platform::GameObject* b : beacons)
                if (Near(*b, m->gameObject())) lit = true;
            auto& seen = seen_[m->gameObject().name()];
            seen = seen || lit;
        }
    }
    std::vector<std::string> problems() {
        if (seen_.empty()) Note("the minimap never marked an objective");
        for (const auto& [name, lit] : seen_)
            if (!lit) Note(name + " was marked on the minimap but never had a beacon");
        return problems_;
    }

  private:
    static bool Near(const platform::GameObject& a, const platform::GameObject& b) {
        platform::Vector3 d = a.transform().position() - b.transform().position();
        return std::hypot(d.x, d.z) < 1.0f;
    }
    void Note(const std::string& what) {
        for (const std::string& p : problems_)
            if (p == what) return;
        problems_.push_back(what);
    }

    // A script may put a beacon out a moment after its objective's marker (level 4's arrival
    // does it two seconds later, while the screen is dark); longer than this is a fault.
    static constexpr double kGrace = 3.0;

    platform::Engine& e_;
    std::map<std::string, double> unmarked_since_;
    std::map<std::string, bool> seen_;
    std::vector<std::string> problems_;
};

// Runs a scenario with a watch of type W after each frame; returns its exit status.
template <class W>
int RunWatched(const std::function<int(app::ScenarioRunner&)>& run,
               std::vector<std::string>& problems) {
    std::ostringstream out;
    app::ScenarioRunner* runner = nullptr;
    std::unique_ptr<W> watch;
    app::RunOptions options;
    options.print_log = false;
    options.after_frame = [&] {
        if (!watch) watch = std::make_unique<W>(runner->engine());
        watch->Check();
    };
    game::Preferences::DropInstanceForTests();  // each run reads its own data folder
    app::ScenarioRunner r(out, options);
    runner = &r;
    int status = run(r);
    if (watch) problems = watch->problems();
    if (status != 0) problems.push_back(out.str());
    return status;
}

// The shipped scenario of a level; its steps come from the autoplay's file of that level.
std::string ScenarioFile(int level) {
    return app::default_assets_dir() + "/scenarios/level" + std::to_string(level) + ".json";
}

app::Json ReadScenario(int level) {
    std::ifstream in(ScenarioFile(level));
    std::stringstream ss;
    ss << in.rdbuf();
    return app::Json::parse(ss.str(), nullptr, true, true);
}

TEST(TownRoutes, EveryLevelIsPlayedOnTheStreetsWithoutTouchingABuilding) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<std::string> problems;
        EXPECT_EQ(
            RunWatched<RouteWatch>(
                [&](app::ScenarioRunner& r) { return r.RunFile(ScenarioFile(level)); }, problems),
            0);
        EXPECT_EQ(problems, std::vector<std::string>());
    }
}

TEST(TownRoutes, DrivingIntoABuildingIsCaught) {
    // Level 1's car sent through a building on its way to the objective.
    app::Json scenario = ReadScenario(1);
    scenario["steps"] = app::Json::array(
        {{{"call", "MissionUI"}, {"component", "MissionUI"}, {"handler", "btnCloseBriefing"}},
         {{"drive", "PoliceCar"}, {"to", {"StationBuilding", "L1Arrival"}}, {"timeout", 15}}});
    std::vector<std::string> problems;
    RunWatched<RouteWatch>([&](app::ScenarioRunner& r) { return r.Run(scenario, "scenario"); },
                           problems);
    auto has = [&](const std::string& part) {
        for (const std::string& p : problems)
            if (p.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("PoliceCar left the streets")) << ::testing::PrintToString(problems);
    EXPECT_TRUE(has("PoliceCar touched TownPlaces/StationBuilding"))
        << ::testing::PrintToString(problems);
}

TEST(TownRoutes, EveryObjectiveOnTheMinimapHasItsBeaconAndNoBeaconIsUnmarked) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        std::vector<std::string> problems;
        EXPECT_EQ(
            RunWatched<GuidanceWatch>(
                [&](app::ScenarioRunner& r) { return r.RunFile(ScenarioFile(level)); }, problems),
            0);
        EXPECT_EQ(problems, std::vector<std::string>());
    }
}

}  // namespace
}  // namespace leveltest
