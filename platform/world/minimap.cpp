/*
 * Turns world positions into map coordinates around a target, finds the way to the objective over
 * the street network, and stops game time while the full map is open. Markers are looked up afresh
 * on each query, so a removed or inactive one drops out at the next call. The route takes its goal
 * from that list, snaps both ends to their nearest streets and runs a shortest-path search over
 * the junctions between them. Street geometry is flattened to y 0 first, so heights never affect a
 * distance.
 */
#include "platform/world/minimap.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/settings.h"
#include "platform/ui/sprites.h"
#include "platform/world/traffic.h"

namespace platform {

PATROL_COMPONENT(MinimapMarker, t) {
    t.handler("Remove", &MinimapMarker::Remove);
}
PATROL_COMPONENT(Minimap, t) {}
PATROL_COMPONENT(TownMap, t) {
    t.handler("Open", &TownMap::Open);
    t.handler("Close", &TownMap::Close);
}

namespace {
Ref<Minimap>& current_map() {
    static Ref<Minimap> ref;
    return ref;
}
}  // namespace

Minimap* Minimap::instance() {
    return current_map().get();
}

void Minimap::Awake() {
    current_map() = this;
    // The setting can only switch turning off; when it is unset or false, the scene's own value
    // stands.
    if (engine().settings().GetBool("world.north_up", false)) rotateWithTarget = false;
}

void Minimap::OnDestroy() {
    // Only the current map clears the handle: a newer map may have taken it over in Awake before
    // this one is destroyed.
    if (current_map().get() == this) current_map().reset();
}

std::vector<MinimapMarker*> Minimap::markers() const {
    std::vector<MinimapMarker*> out;
    for (MinimapMarker* m : engine().FindObjectsOfType<MinimapMarker>())
        if (m->shown()) out.push_back(m);
    return out;
}

Vector2 Minimap::MapPosition(Vector3 world) const {
    GameObject* t = target.get();
    // Written as a negation so that a NaN range is caught along with zero and negative ones before
    // the division below.
    if (!t || !(range > 0)) return {};
    Vector3 d = world - t->transform().position();
    Vector2 p{d.x, d.z};
    if (rotateWithTarget) {
        Vector3 f = t->transform().forward();
        float heading = std::atan2(f.x, f.z);  // radians clockwise from world +z
        float c = std::cos(heading), s = std::sin(heading);
        // Turns the offset so the heading points up. Facing +x, heading is 90 degrees, c 0 and s
        // 1: a point 50 ahead, (50, 0), becomes (0, 50), and at range 100 lands on (0, 0.5).
        p = {p.x * c - p.y * s, p.x * s + p.y * c};
    }
    return p / range;
}

MinimapMarker* Minimap::Objective() const {
    const std::vector<MinimapMarker*> shown = markers();
    for (MinimapMarker* m : shown)
        if (m->icon == objectiveIcon) return m;
    return shown.empty() ? nullptr : shown.front();
}

namespace {
Vector3 flat(Vector3 v) {
    return {v.x, 0, v.z};
}

// The point of segment a-b nearest p, and how far along it lies (0 at a, 1 at b).
Vector3 nearest_on(Vector3 a, Vector3 b, Vector3 p, float& t) {
    const Vector3 d = b - a;
    const float len2 = d.sqrMagnitude();
    // A segment of almost no length would divide by nearly zero; its start point is taken instead.
    t = len2 > 1e-8f ? mathf::Clamp01(Vector3::Dot(p - a, d) / len2) : 0;
    return a + d * t;
}

struct OnRoad {
    int road = -1;
    Vector3 at;
};

// `roads` holds node indices in pairs, so entries 4 and 5 are road 2. Pairs naming a node that
// doesn't exist are skipped; `road` stays -1 when none is usable. `p` must already be flat.
OnRoad nearest_road(const Traffic& net, Vector3 p) {
    OnRoad best;
    float best_d = Physics::Infinity;
    for (size_t r = 0; r + 1 < net.roads.size(); r += 2) {
        const int a = net.roads[r], b = net.roads[r + 1];
        if (a < 0 || b < 0 || a >= static_cast<int>(net.nodes.size()) ||
            b >= static_cast<int>(net.nodes.size()))
            continue;
        float t;
        const Vector3 q = nearest_on(flat(net.nodes[a]), flat(net.nodes[b]), p, t);
        const float d = (q - p).sqrMagnitude();
        if (d < best_d) best_d = d, best = {static_cast<int>(r / 2), q};
    }
    return best;
}
}  // namespace

std::vector<Vector3> Minimap::Route() const {
    GameObject* t = target.get();
    MinimapMarker* goal = Objective();
    if (!t || !goal) return {};
    const Vector3 from = flat(t->transform().position()), to = flat(goal->transform().position());
    // The flag remembers a failed search too, so a scene without a network is not searched again
    // on each call.
    if (!network_searched_) {
        network_ = engine().FindObjectOfType<Traffic>();
        network_searched_ = true;
    }
    const Traffic* net = network_.get();
    if (!net || net->nodes.empty()) return {from, to};
    const OnRoad s = nearest_road(*net, from), e = nearest_road(*net, to);
    if (s.road < 0 || e.road < 0) return {from, to};
    if (s.road == e.road) return {from, s.at, e.at, to};
    // The shortest way between the two streets' ends, over the junctions (a handful of nodes).
    const size_t n = net->nodes.size();
    std::vector<float> dist(n, Physics::Infinity);
    std::vector<int> prev(n, -1);
    std::vector<bool> done(n, false);
    // Both ends of the starting street are seeds: from a point 30 along a street of 100 they begin
    // at 30 and 70.
    for (int k : {net->roads[2 * s.road], net->roads[2 * s.road + 1]})
        dist[k] = (flat(net->nodes[k]) - s.at).magnitude();
    for (;;) {
        int u = -1;
        for (size_t i = 0; i < n; ++i)
            if (!done[i] && dist[i] < Physics::Infinity && (u < 0 || dist[i] < dist[u]))
                u = static_cast<int>(i);
        // Nodes still at infinity cannot be reached, so the search ends here.
        if (u < 0) break;
        done[u] = true;
        for (size_t r = 0; r + 1 < net->roads.size(); r += 2) {
            const int a = net->roads[r], b = net->roads[r + 1];
            // Streets run both ways; -1 marks one that doesn't touch `u`.
            const int v = a == u ? b : b == u ? a : -1;
            if (v < 0 || v >= static_cast<int>(n) || done[v]) continue;
            const float w = dist[u] + (flat(net->nodes[a]) - flat(net->nodes[b])).magnitude();
            if (w < dist[v]) dist[v] = w, prev[v] = u;
        }
    }
    int last = -1;
    float best = Physics::Infinity;
    for (int k : {net->roads[2 * e.road], net->roads[2 * e.road + 1]}) {
        // The last stretch counts as well: an end reached at 80 with 50 to go loses to one at 100
        // with 10.
        const float w = dist[k] + (flat(net->nodes[k]) - e.at).magnitude();
        if (w < best) best = w, last = k;
    }
    if (last < 0 || best == Physics::Infinity) return {from, to};
    std::vector<Vector3> way;
    // Seeds have no predecessor (-1), which ends the walk back. The way is gathered goal first,
    // hence the start points go in before the reversal and the end points after it.
    for (int k = last; k >= 0; k = prev[k])
        way.push_back(flat(net->nodes[k]));
    way.push_back(s.at);
    way.push_back(from);
    std::reverse(way.begin(), way.end());
    way.push_back(e.at);
    way.push_back(to);
    return way;
}

void TownMap::Open() {
    // A second Open would store the stopped scale, 0, as the one to resume.
    if (open_) return;
    open_ = true;
    resume_scale_ = engine().timeScale();
    engine().set_timeScale(0);
    gameObject().SetActive(true);
}

void TownMap::Close() {
    // Done before the check, so a map that was active without being opened is hidden too.
    gameObject().SetActive(false);
    if (!open_) return;
    open_ = false;
    if (engine().timeScale() == 0) engine().set_timeScale(resume_scale_);
}

void TownMap::Lint(std::vector<std::string>& problems) const {
    if (!minimap) problems.push_back("minimap is not set");
    if (!(range > 0)) problems.push_back("range must be above 0");
}

bool Minimap::RemoveMarker(GameObject& obj) {
    auto* m = obj.GetComponent<MinimapMarker>();
    if (!m) return false;
    // Removing twice still returns true, since the component stays on the object; HasMarker tells
    // the two states apart.
    m->Remove();
    return true;
}

bool Minimap::HasMarker(const GameObject& obj) {
    auto* m = obj.GetComponent<MinimapMarker>();
    return m && !m->removed();
}

void MinimapMarker::Lint(std::vector<std::string>& problems) const {
    if (!icon.empty() && !IsKnownSprite(icon))
        problems.push_back("icon '" + icon + "' is not a known sprite (it draws as a dot)");
}

}  // namespace platform
