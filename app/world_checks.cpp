/*
 * Measures the town of the gameplay scene and appends a line to `problems` for what breaks a rule.
 * A static initialiser registers check_world under the scene name "GamePlay"; check_world gathers
 * boxes from colliders and renderers and passes them to the separate checks, which share nothing
 * but the engine, those boxes and the list. Places are tested as points against solid boxes,
 * objectives as volumes against reachable ground, and barrier arms by calculating one turn without
 * moving them. Boxes are compared along the world's axes, and the ground tests ignore height.
 */
#include "app/world_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/lint.h"
#include "gameplay/mission_ai.h"
#include "levels/stations.h"
#include "platform/render/render.h"
#include "platform/services/log.h"
#include "platform/world/minimap.h"
#include "platform/world/walker.h"

namespace app {

namespace {

using platform::GameObject;

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction is unsigned and would wrap for a name
    // shorter than the tail. For "MainAsphalt" and "Asphalt" the comparison starts at 11 - 7 = 4.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Climbs from the object itself through its parents, so a root counts as lying under itself.
// Objects are matched by address, which keeps two objects of the same name apart.
bool under(const GameObject& o, const GameObject& root) {
    for (const platform::Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

// Areas from the renderers of the objects under `root_name` whose names end in `suffix` (or,
// with `anywhere`, hold it anywhere in the name).
std::vector<TownBox> areas(platform::Engine& engine, const char* root_name, const char* suffix,
                           bool anywhere = false) {
    std::vector<TownBox> out;
    GameObject* root = engine.FindAny(root_name);
    // An absent root gives an empty list, not a problem; check_world leaves out the ground checks
    // when all its area lists are empty.
    if (!root) return out;
    for (GameObject* o : engine.all_objects()) {
        const bool named =
            anywhere ? o->name().find(suffix) != std::string::npos : ends_with(o->name(), suffix);
        if (!named || !under(*o, *root)) continue;
        // An object with several renderers gives a box for each, all under the same path.
        for (auto* r : o->GetComponents<platform::Renderer>())
            out.push_back({o->transform().path(), r->bounds()});
    }
    return out;
}

std::string where(platform::Vector3 p) {
    std::string text = "[";  // built up: `"[" + string` trips a false GCC 12 -Wrestrict
    text += platform::format_number(p.x) + ", " + platform::format_number(p.y) + ", " +
            platform::format_number(p.z) + "]";
    return text;
}

// Whether two boxes meet seen from above; y is left out, so a volume floating over a street still
// counts. Shared edges count too: x ranges 0..4 and 4..6 meet.
bool overlaps_flat(const platform::Bounds& a, const platform::Bounds& b) {
    platform::Vector3 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.z <= bmax.z && amax.z >= bmin.z;
}

// The first box that holds `p`, or null. The sides are strict, so a point on a wall's face is
// outside, and of the height only the top is tested, so a point below the box counts as inside.
// With a box 0..10 in x and z and its top at 6, (5, 0, 5) is inside, while (10, 0, 5) and (5, 6,
// 5) are not. The pointer goes into `solids`, which must stay unchanged while it is used.
const TownBox* solid_at(const std::vector<TownBox>& solids, platform::Vector3 p) {
    for (const TownBox& b : solids) {
        platform::Vector3 lo = b.bounds.min(), hi = b.bounds.max();
        if (p.x > lo.x && p.x < hi.x && p.z > lo.z && p.z < hi.z && p.y < hi.y) return &b;
    }
    return nullptr;
}

// The level places that must stay out of buildings: every trigger volume and walker waypoint of
// the level roots, and the start and spawn points.
struct Place {
    std::string what;
    GameObject* object;
};

std::vector<Place> level_places(platform::Engine& engine) {
    std::vector<Place> out;
    std::vector<GameObject*> roots;
    // Only the direct children are start points, and they are taken wherever these two roots
    // stand, without the level test below.
    for (const char* name : {"StartPoints", "PlayerSpawns"})
        if (GameObject* r = engine.FindAny(name))
            for (platform::Transform* c : r->transform().children())
                out.push_back({"start point", &c->gameObject()});
    for (int n = 1; n <= 10; ++n)
        if (GameObject* r = engine.FindAny("Level" + std::to_string(n))) roots.push_back(r);
    for (GameObject* o : engine.all_objects()) {
        bool in_level =
            std::any_of(roots.begin(), roots.end(), [&](GameObject* r) { return under(*o, *r); });
        if (!in_level) continue;
        // One trigger is enough: the object is listed once however many trigger colliders it has,
        // so it cannot be reported twice as a volume.
        for (auto* c : o->GetComponents<platform::Collider>())
            if (c->isTrigger) {
                out.push_back({"volume", o});
                break;
            }
        // The walker must be under a level root, but its waypoints may stand anywhere. Empty
        // references are skipped, and a waypoint used by two walkers is listed for each.
        if (auto* w = o->GetComponent<platform::Walker>())
            for (const auto& wp : w->waypoints)
                if (GameObject* p = wp.get()) out.push_back({"waypoint", p});
    }
    return out;
}

void check_places(platform::Engine& engine, const std::vector<TownBox>& solids,
                  std::vector<std::string>& problems) {
    for (const Place& p : level_places(engine)) {
        // A place is judged by its transform's position alone, not by the extent of its collider.
        platform::Vector3 at = p.object->transform().position();
        if (const TownBox* b = solid_at(solids, at))
            problems.push_back(p.what + " " + p.object->transform().path() + " at " + where(at) +
                               " lies inside " + b->name);
    }
}

// Objectives: the level volumes that carry an "objective" marker must touch ground a car or a
// person can reach.
void check_objectives(platform::Engine& engine, const std::vector<TownBox>& reachable,
                      std::vector<std::string>& problems) {
    for (GameObject* o : engine.all_objects()) {
        auto* marker = o->GetComponent<platform::MinimapMarker>();
        if (!marker || marker->icon != "objective") continue;
        // The first trigger collider decides for the object; solid colliders are passed over, and
        // a marker without a trigger is not tested.
        for (auto* c : o->GetComponents<platform::Collider>()) {
            if (!c->isTrigger) continue;
            platform::Bounds b = c->bounds();
            bool reached = std::any_of(reachable.begin(), reachable.end(), [&](const TownBox& a) {
                return overlaps_flat(a.bounds, b);
            });
            if (!reached)
                problems.push_back("objective " + o->transform().path() + " at " + where(b.center) +
                                   " touches no street, pavement or square");
            break;
        }
    }
}

// Where the player starts and where the beacons stand: on a street, a pavement or a square.
void check_standing(platform::Engine& engine, const std::vector<TownBox>& reachable,
                    std::vector<std::string>& problems) {
    // Tests the transform's position from above with no margin, so a point exactly on an area's
    // edge still stands on it.
    auto stand = [&](const std::string& what, const GameObject& o) {
        const platform::Vector3 p = o.transform().position();
        if (!on_area(reachable, p.x, p.z))
            problems.push_back(what + " " + o.transform().path() + " at " + where(p) +
                               " stands on no street, pavement or square");
    };
    for (const char* name : {"StartPoints", "PlayerSpawns"})
        if (GameObject* r = engine.FindAny(name))
            for (platform::Transform* c : r->transform().children())
                stand("start point", c->gameObject());
    std::vector<GameObject*> roots;
    for (int n = 1; n <= 10; ++n)
        if (GameObject* r = engine.FindAny("Level" + std::to_string(n))) roots.push_back(r);
    for (GameObject* o : engine.all_objects()) {
        if (std::none_of(roots.begin(), roots.end(), [&](GameObject* r) { return under(*o, *r); }))
            continue;
        // The mesh name marks a beacon. The break keeps an object with several such renderers to
        // one report.
        for (auto* r : o->GetComponents<platform::MeshRenderer>())
            if (r->mesh == "Beacon") {
                stand("beacon", *o);
                break;
            }
    }
}

// A barrier arm turns about its own backward axis on an enter: hinged at its post, the turn
// lifts its far end; turning about its own length it stays across the road.
void check_barriers(platform::Engine& engine, std::vector<std::string>& problems) {
    // The turn is worked out for one fixed step, so the result depends on the engine's step as
    // well as on the script's Speed.
    const float step = static_cast<float>(engine.fixedDeltaTime());
    for (GameObject* o : engine.all_objects()) {
        for (auto* b : o->GetComponents<game::barrieropn>()) {
            GameObject* arm = b->Barrier.get();
            if (!arm) continue;  // the script's own check names it
            const platform::Transform& hinge = arm->transform();
            const platform::Vector3 pivot = hinge.position();
            // The angle is step * 60 * Speed: a step of 0.02 and a Speed of 50 give 60. The
            // hinge's rotation brings the arm's local backward axis into world space, where the
            // corners are turned.
            const platform::Quaternion turn = platform::Quaternion::AngleAxis(
                step * 60.0f * b->Speed, hinge.rotation() * platform::Vector3{0, 0, -1});
            // The highest corner before and after the turn. Both start at minus infinity, so an
            // arm without renderers can be recognised and skipped below.
            float top = -platform::Physics::Infinity, lifted = top;
            for (GameObject* part : engine.all_objects()) {
                if (!under(*part, *arm)) continue;
                for (auto* r : part->GetComponents<platform::Renderer>())
                    for (int i = 0; i < 8; ++i) {
                        // The bits of `i` pick the sign on each axis, which gives the box's eight
                        // corners: i = 5 (binary 101) is +x, -y, +z.
                        const platform::Vector3 h = r->size * 0.5f;
                        const platform::Vector3 local{r->center.x + (i & 1 ? h.x : -h.x),
                                                      r->center.y + (i & 2 ? h.y : -h.y),
                                                      r->center.z + (i & 4 ? h.z : -h.z)};
                        const platform::Vector3 w = r->transform().TransformPoint(local);
                        top = std::max(top, w.y);
                        // The corner is turned about the hinge, not the world's origin, hence the
                        // pivot is taken off first and added back.
                        lifted = std::max(lifted, (pivot + turn * (w - pivot)).y);
                    }
            }
            // A level arm reaching 4 units from its hinge rises about 3.5 at 60 degrees and
            // passes; one turning about its length gains only part of its thickness. The
            // difference can be negative, so the message shows at least 0.
            if (top > -platform::Physics::Infinity && lifted - top < 1.0f)
                problems.push_back("barrier " + o->transform().path() + ": its arm " +
                                   hinge.path() +
                                   " turns about its own length (an enter lifts it " +
                                   platform::format_number(std::max(0.0f, lifted - top)) +
                                   " units); hinge it at its post, across its backward axis");
        }
    }
}

// Templates copied by code must be shown themselves: a copy takes its template's own active
// flag, so a hidden template gives a hidden copy. Keep them under a hidden holder instead.
void check_templates(platform::Engine& engine, std::vector<std::string>& problems) {
    for (GameObject* o : engine.all_objects()) {
        for (auto* ai : o->GetComponents<game::MissionAI>()) {
            const std::pair<const char*, const platform::Ref<GameObject>*> fields[] = {
                {"timeBomb", &ai->timeBomb}, {"explosion", &ai->explosion}};
            // activeSelf is the template's own flag, so an active template under an inactive
            // holder passes. An unset field is skipped.
            for (const auto& [field, ref] : fields)
                if (GameObject* t = ref->get(); t && !t->activeSelf())
                    problems.push_back("object " + o->transform().path() +
                                       ": component MissionAI: field " + field + ": template " +
                                       t->transform().path() +
                                       " is stored inactive, so its copies stay hidden (keep it "
                                       "active under an inactive holder)");
        }
    }
}

// The constant exists for its initialiser, which registers the check before main starts.
const bool registered = [] {
    register_scene_check("GamePlay", check_world);
    return true;
}();

}  // namespace

std::vector<TownBox> street_areas(platform::Engine& engine) {
    return areas(engine, "TownStreets", "Asphalt");
}
std::vector<TownBox> square_areas(platform::Engine& engine) {
    return areas(engine, "TownStreets", "Square");
}
// Matches the word anywhere in the name, since a pavement's name may go on after it.
std::vector<TownBox> pavement_areas(platform::Engine& engine) {
    return areas(engine, "TownStreets", "Pavement", true);
}

std::vector<TownBox> solid_boxes(platform::Engine& engine) {
    std::vector<TownBox> out;
    for (GameObject* o : engine.all_objects()) {
        // The ground carries everything; bodies (the vehicles) move.
        if (o->name() == "Ground" || o->GetComponent<platform::Rigidbody>()) continue;
        // Only box colliders count as solid; triggers can be passed through and are left out.
        for (auto* c : o->GetComponents<platform::BoxCollider>())
            if (!c->isTrigger) out.push_back({o->transform().path(), c->bounds()});
    }
    return out;
}

// Edges count as inside, and `margin` widens each side: for x 0..10 a margin of 0.5 accepts 10.4.
bool on_area(const std::vector<TownBox>& areas, float x, float z, float margin) {
    for (const TownBox& a : areas) {
        platform::Vector3 lo = a.bounds.min(), hi = a.bounds.max();
        if (x >= lo.x - margin && x <= hi.x + margin && z >= lo.z - margin && z <= hi.z + margin)
            return true;
    }
    return false;
}

void check_world(platform::Engine& engine, std::vector<std::string>& problems) {
    std::vector<TownBox> solids = solid_boxes(engine);
    check_places(engine, solids, problems);
    std::vector<TownBox> reachable = street_areas(engine);
    // Streets, squares and pavements become one list, because standing on any of them is enough.
    for (const std::vector<TownBox>& more : {square_areas(engine), pavement_areas(engine)})
        reachable.insert(reachable.end(), more.begin(), more.end());
    // With no areas at all, every objective, start point and beacon would be reported, so both
    // ground checks are skipped. The other checks do not need the areas.
    if (!reachable.empty()) {
        check_objectives(engine, reachable, problems);
        check_standing(engine, reachable, problems);
    }
    check_barriers(engine, problems);
    check_templates(engine, problems);
}

}  // namespace app
