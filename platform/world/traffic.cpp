#include "platform/world/traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/world/vehicle.h"
#include "platform/world/walker.h"

namespace platform {

PATROL_COMPONENT(Traffic, t) {}
PATROL_COMPONENT(TrafficCar, t) {}
PATROL_COMPONENT(Passerby, t) {}

namespace {

// How cars drive.
constexpr float kAccel = 3, kBrake = 8;  // units per second squared
constexpr float kTurnSpeed = 4.5f;       // through a junction's turn
constexpr float kUTurnSpeed = 3;         // round a street's end
constexpr float kMaxYaw = 80;            // degrees per second
constexpr float kStopGap = 2.5f;         // kept to what is ahead, bumper to bumper
constexpr float kPassed = 0.5f;          // a turn point this near behind is passed
constexpr float kFar = 80;               // from the player's vehicles: it looks round less often
// Kept back this long by another car, a car goes on past all but the queue on its own lane and
// the next one: no ring of cars at a junction waits for ever.
constexpr float kPatience = 3;
constexpr float kPatientWay = 12;  // units it then drives so
// How bodies are kept in hand near the player.
constexpr float kMaxPushedSpeed = 14;
constexpr float kSlideDecay = 10;  // sideways speed lost per second
// People.
constexpr float kCrossingClear = 14;  // no vehicle this near a crossing's middle to start it
constexpr float kDodgeRange = 4;      // a vehicle this near and coming makes them step aside
constexpr float kArrive = 0.05f;
// Half the longest vehicle, and more: how far along x an agent's middle may lie from a place
// its body reaches.
constexpr float kLongest = 12;

Vector3 flat(Vector3 v) {
    return {v.x, 0, v.z};
}
float yaw_of(Vector3 dir) {
    return std::atan2(dir.x, dir.z) * mathf::kRad2Deg;
}
// A turn about the world's up axis, and the way it faces, from one sine and cosine.
struct Heading {
    Vector3 dir;
    Quaternion turn;
};
Heading heading_of(float yaw) {
    const float h = yaw * mathf::kDeg2Rad * 0.5f;
    const float sn = std::sin(h), cs = std::cos(h);
    return {{2 * sn * cs, 0, cs * cs - sn * sn}, {0, sn, 0, cs}};
}
Vector3 right_of(Vector3 dir) {
    return Vector3::Cross(Vector3::up(), dir);
}
float cross_y(Vector3 a, Vector3 b) {
    return a.z * b.x - a.x * b.z;
}

// Where the line p + t * d meets the line q + s * e (on the ground plane); not parallel.
Vector3 meet(Vector3 p, Vector3 d, Vector3 q, Vector3 e) {
    const float t = cross_y(q - p, e) / cross_y(d, e);
    return p + d * t;
}

std::string where(Vector3 p) {
    std::string s = "[";
    s += format_number(p.x) + ", " + format_number(p.z) + "]";
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Scene data
// ---------------------------------------------------------------------------------------------

void Traffic::CheckLoaded(std::vector<std::string>& problems) const {
    if (roads.size() % 2 != 0) problems.push_back("field roads: pairs of node indices");
    if (laneOffsets.size() * 2 != roads.size())
        problems.push_back("field laneOffsets: one per road (" + std::to_string(roads.size() / 2) +
                           ")");
    for (size_t i = 0; i < roads.size(); ++i)
        if (roads[i] < 0 || roads[i] >= static_cast<int>(nodes.size())) {
            problems.push_back("field roads: entry " + std::to_string(i) + " names no node");
            break;
        }
    for (size_t r = 0; r + 1 < roads.size(); r += 2)
        if (roads[r] == roads[r + 1]) {
            problems.push_back("field roads: road " + std::to_string(r / 2) +
                               " starts and ends at one node");
            break;
        }
}

void Passerby::CheckLoaded(std::vector<std::string>& problems) const {
    if (path.size() < 2) problems.push_back("field path: at least two points");
    for (int c : crossings)
        if (c < 0 || c >= static_cast<int>(path.size())) {
            problems.push_back("field crossings: " + std::to_string(c) + " is no leg of the path");
            break;
        }
}

// ---------------------------------------------------------------------------------------------
// Start: lanes, cars on them, people on their loops, who else is on the streets
// ---------------------------------------------------------------------------------------------

void Traffic::build_lanes() {
    lanes_.clear();
    leaving_.assign(nodes.size(), {});
    const size_t n_roads = std::min(roads.size() / 2, laneOffsets.size());
    for (size_t r = 0; r < n_roads; ++r) {
        const int ends[2] = {roads[2 * r], roads[2 * r + 1]};
        for (int way = 0; way < 2; ++way) {
            Lane l;
            l.from = ends[way];
            l.to = ends[1 - way];
            Vector3 a = flat(nodes[l.from]), b = flat(nodes[l.to]);
            l.length = (b - a).magnitude();
            l.dir = l.length > 1e-4f ? (b - a) / l.length : Vector3::forward();
            const Vector3 off = right_of(l.dir) * laneOffsets[r];
            l.a = a + off;
            l.b = b + off;
            leaving_[l.from].push_back(static_cast<int>(lanes_.size()));
            lanes_.push_back(l);
        }
    }
}

bool Traffic::place(TrafficCar& car) {
    const Vector3 p = flat(car.transform().position());
    const Vector3 heading = flat(car.transform().forward());
    int best = -1;
    float best_d = laneSearch;
    for (size_t i = 0; i < lanes_.size(); ++i) {
        const Lane& l = lanes_[i];
        // Its own way: the lane that runs the way the car faces.
        if (Vector3::Dot(heading, l.dir) < 0.5f) continue;
        const float s = Vector3::Dot(p - l.a, l.dir);
        if (s < 0 || s > l.length) continue;
        const float d = (l.a + l.dir * s - p).magnitude();
        if (d <= best_d) {
            best_d = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return false;
    car.lane_ = best;
    car.next_ = choose_next(car, best);
    plan(car);
    car.yaw_ = yaw_of(lanes_[best].dir);
    car.fwd_ = heading_of(car.yaw_).dir;
    car.height_ = car.transform().position().y;
    car.v_ = 0;
    if (auto* box = car.gameObject().GetComponent<BoxCollider>()) {
        car.half_length_ = std::max(0.5f, box->size.z * 0.5f);
        car.half_width_ = std::max(0.5f, box->size.x * 0.5f);
    }
    car.transform().set_rotation(heading_of(car.yaw_).turn);
    return true;
}

// The next lane after `lane` at its end: on, left or right by the car's seed and the number of
// junctions it has passed; back the way it came only where the street ends.
int Traffic::choose_next(TrafficCar& car, int lane) {
    const Lane& l = lanes_[lane];
    const std::vector<int>& out = leaving_[l.to];
    std::vector<int> ways;
    int back = -1;
    for (int o : out) {
        if (lanes_[o].to == l.from)
            back = o;
        else
            ways.push_back(o);
    }
    if (ways.empty()) return back >= 0 ? back : lane;
    // A small hash: the same seed takes the same turns, run after run.
    uint32_t h = static_cast<uint32_t>(car.seed) * 2654435761u + car.choices_++ * 40503u + 17u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return ways[h % ways.size()];
}

void Traffic::Start() {
    ready_ = false;
    if (!engine().settings().GetBool("world.traffic", true)) {
        // An empty town: the cars and people go, the street network stays (maps route on it).
        for (TrafficCar* car : gameObject().GetComponentsInChildren<TrafficCar>())
            car->gameObject().SetActive(false);
        for (Passerby* person : gameObject().GetComponentsInChildren<Passerby>())
            person->gameObject().SetActive(false);
        return;
    }
    build_lanes();
    cars_.clear();
    people_.clear();
    const auto cars = gameObject().GetComponentsInChildren<TrafficCar>();
    const auto people = gameObject().GetComponentsInChildren<Passerby>();
    for (TrafficCar* car : cars) {
        if (lanes_.empty() || !place(*car)) {
            log("Traffic: " + car->transform().path() + " at " +
                where(car->transform().position()) + " has no lane within " +
                format_number(laneSearch) + " units; it is left out");
            car->gameObject().SetActive(false);
            continue;
        }
        set_physical(*car, false);
        cars_.push_back(car);
    }
    for (Passerby* person : people) {
        if (person->path.size() < 2) continue;
        person->leg_ = std::clamp(person->start, 0, static_cast<int>(person->path.size()) - 1);
        person->transform().set_position(person->path[person->leg_]);
        person->placed_ = true;
        people_.push_back(person);
    }
    // Cars and people move every step: as roots of the scene their poses are their own, with no
    // parent's to go through.
    for (TrafficCar* car : cars_)
        car->transform().SetParent(nullptr, true);
    for (Passerby* person : people_)
        person->transform().SetParent(nullptr, true);
    // Who else is on the streets: the player's vehicles and the walking characters, active now
    // or later (level content is switched on as the level goes).
    movers_.clear();
    for (GameObject* o : engine().all_objects()) {
        const bool vehicle = o->GetComponent<VehicleController>() != nullptr;
        if (!vehicle && !o->GetComponent<CharacterController>() && !o->GetComponent<Walker>())
            continue;
        Mover m;
        m.object = o;
        m.vehicle = vehicle;
        if (vehicle) {
            m.body = o->GetComponent<Rigidbody>();
            if (const auto* box = o->GetComponent<BoxCollider>()) {
                m.half_length = box->size.z * 0.5f;
                m.half_width = box->size.x * 0.5f;
            }
        }
        movers_.push_back(m);
    }
    ready_ = true;
}

// ---------------------------------------------------------------------------------------------
// Each step
// ---------------------------------------------------------------------------------------------

void Traffic::gather() {
    agents_.clear();
    for (size_t i = 0; i < cars_.size(); ++i) {
        const TrafficCar& c = *cars_[i];
        Agent a;
        a.pos = flat(c.transform().position());
        a.fwd = c.fwd_;
        a.vel = a.fwd * c.v_;
        a.half_length = c.half_length_;
        a.half_width = c.half_width_;
        a.kind = Agent::Car;
        a.index = static_cast<int>(i);
        agents_.push_back(a);
    }
    for (const Passerby* person : people_) {
        Agent a;
        a.pos = flat(person->transform().position());
        a.fwd = person->fwd_;
        a.kind = Agent::Person;
        agents_.push_back(a);
    }
    for (const Mover& m : movers_) {
        const GameObject* o = m.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        Agent a;
        a.pos = flat(o->transform().position());
        a.fwd = flat(o->transform().forward());
        a.kind = m.vehicle ? Agent::Vehicle : Agent::Character;
        a.half_length = m.half_length;
        a.half_width = m.half_width;
        if (const Rigidbody* rb = m.body.get(); rb && !rb->isKinematic)
            a.vel = flat(rb->velocity());
        agents_.push_back(a);
    }
    // By x, so each look round takes only the stretch of the town it can reach (ties keep the
    // order they were gathered in: the same run every time). From last step's order, which
    // they have hardly left, an insertion sort is a walk.
    const size_t n = agents_.size();
    if (order_.size() != n) {
        order_.resize(n);
        for (size_t k = 0; k < n; ++k)
            order_[k] = static_cast<int>(k);
    }
    auto before = [&](int a, int b) {
        const float xa = agents_[a].pos.x, xb = agents_[b].pos.x;
        return xa != xb ? xa < xb : a < b;
    };
    for (size_t i = 1; i < n; ++i) {
        const int key = order_[i];
        size_t j = i;
        for (; j > 0 && before(key, order_[j - 1]); --j)
            order_[j] = order_[j - 1];
        order_[j] = key;
    }
    sorted_.clear();
    for (int k : order_)
        sorted_.push_back(agents_[k]);
    agents_.swap(sorted_);
    xs_.clear();
    vehicles_.clear();
    vxs_.clear();
    for (const Agent& a : agents_) {
        xs_.push_back(a.pos.x);
        if (a.kind == Agent::Car || a.kind == Agent::Vehicle) {
            vehicles_.push_back(a);
            vxs_.push_back(a.pos.x);
        }
    }
}

// The entries of `list` (sorted by x, with their xs) within `r` of `x` along x.
std::pair<size_t, size_t> Traffic::within(const std::vector<float>& xs, float x, float r) {
    auto lo = std::lower_bound(xs.begin(), xs.end(), x - r);
    auto hi = std::upper_bound(lo, xs.end(), x + r);
    return {static_cast<size_t>(lo - xs.begin()), static_cast<size_t>(hi - xs.begin())};
}

// The stopping room along `way` from `p`: the distance to the nearest agent in the car's path
// within `range`, less both half lengths (range when nothing is there).
float Traffic::clear_ahead(const TrafficCar& car, int self, Vector3 p, Vector3 way, float range) {
    const Vector3 side = right_of(way);
    float room = range;
    int blocker = -1;
    const auto [first, last] = within(xs_, p.x, range + kLongest);
    for (size_t k = first; k < last; ++k) {
        const Agent& a = agents_[k];
        if (std::fabs(a.pos.z - p.z) > range + kLongest) continue;
        if (a.kind == Agent::Car && a.index == self) continue;
        const Vector3 rel = a.pos - p;
        const float ahead = Vector3::Dot(rel, way);
        if (ahead <= 0 || ahead > range + a.half_length) continue;
        // Across the way: the other's own width seen from its heading.
        const float across = std::fabs(Vector3::Dot(a.fwd, side));
        const float reach =
            car.half_width_ + 0.3f + a.half_width + (a.half_length - a.half_width) * across;
        if (std::fabs(Vector3::Dot(rel, side)) > reach) continue;
        if (a.kind == Agent::Car) {
            // Two cars waiting for each other: the earlier in scene order goes first.
            if (cars_[a.index]->waiting_for_ == self && self < a.index) continue;
            // Kept back a while: only the queue on its own lane, and the next, still counts.
            if (car.patient_ > 0) {
                const TrafficCar& o = *cars_[a.index];
                if (o.lane_ != car.lane_ && o.lane_ != car.next_) continue;
            }
        }
        const float gap = ahead - car.half_length_ - a.half_length;
        if (gap < room) {
            room = gap;
            blocker = a.kind == Agent::Car ? a.index : static_cast<int>(cars_.size() + k);
        }
    }
    const_cast<TrafficCar&>(car).waiting_for_ = blocker;
    return room;
}

// The way through the node at the end of the car's lane: the lane up to where the turn begins,
// the turn's curve, and on along the next lane from where it ends (its exit).
void Traffic::plan(TrafficCar& car) {
    constexpr int kCurve = TrafficCar::kCurve;
    const Lane& l = lanes_[car.lane_];
    const Lane& n = lanes_[car.next_];
    car.turn_cos_ = Vector3::Dot(l.dir, n.dir);
    Vector3* way = car.way_;
    int count = 0;
    way[count++] = l.a;
    if (car.turn_cos_ > 0.99f) {  // straight on
        way[count++] = car.exit_ = l.b;
    } else if (car.turn_cos_ < -0.99f) {  // round a street's end: a half circle beyond the node
        const Vector3 c = (l.b + n.a) * 0.5f, u = l.b - c;
        const float r = u.magnitude();
        for (int k = 0; k <= kCurve; ++k) {
            const float th = mathf::kPi * static_cast<float>(k) / kCurve;
            way[count++] = c + u * std::cos(th) + l.dir * (r * std::sin(th));
        }
        car.exit_ = n.a;
    } else {  // a corner, rounded over up to 5 units each side of where the lanes meet
        const Vector3 t = meet(l.a, l.dir, n.a, n.dir);
        const float r = std::min(5.0f, std::fabs(Vector3::Dot(t - l.a, l.dir)));
        const Vector3 e = t - l.dir * r;
        car.exit_ = t + n.dir * r;
        for (int k = 0; k <= kCurve; ++k) {
            const float u = static_cast<float>(k) / kCurve;
            way[count++] = e * ((1 - u) * (1 - u)) + t * (2 * (1 - u) * u) + car.exit_ * (u * u);
        }
    }
    way[count++] = car.exit_ + n.dir * 1000;
    car.way_count_ = count;
    car.seg_ = 0;
    car.way_at_[0] = 0;
    for (int i = 0; i + 1 < count; ++i)
        car.way_at_[i + 1] = car.way_at_[i] + (way[i + 1] - way[i]).magnitude();
}

Vector3 Traffic::aim(TrafficCar& car, Vector3 p, float look, float& turn_cos, float& to_turn) {
    // On the next lane (beyond the exit, facing its way): that lane's way from here on.
    for (int guard = 0; guard < 4; ++guard) {
        const Lane& n = lanes_[car.next_];
        if (Vector3::Dot(p - car.exit_, n.dir) > -kPassed && Vector3::Dot(car.fwd_, n.dir) > 0.5f) {
            car.lane_ = car.next_;
            car.next_ = choose_next(car, car.lane_);
            plan(car);
            continue;
        }
        break;
    }
    const Vector3* way = car.way_;
    const float* at = car.way_at_;
    const int count = car.way_count_;
    // The nearest point of the way (from the piece it was on, a few on), then `look` further.
    int seg = car.seg_;
    float best = 1e30f, here = 0;
    for (int i = car.seg_; i + 1 < count && i < car.seg_ + 3; ++i) {
        const Vector3 d = way[i + 1] - way[i];
        const float len = at[i + 1] - at[i];
        const float u =
            len > 1e-6f ? mathf::Clamp(Vector3::Dot(p - way[i], d) / (len * len), 0, 1) : 0;
        const float dist = (way[i] + d * u - p).sqrMagnitude();
        if (dist < best) {
            best = dist;
            seg = i;
            here = at[i] + u * len;
        }
    }
    car.seg_ = seg;
    turn_cos = car.turn_cos_;
    to_turn = std::max(0.0f, at[1] - here);
    const float goal = here + look;
    for (int i = seg; i + 1 < count; ++i)
        if (at[i + 1] >= goal)
            return way[i] +
                   (way[i + 1] - way[i]) * ((goal - at[i]) / std::max(at[i + 1] - at[i], 1e-6f));
    return way[count - 1];
}

void Traffic::decide(TrafficCar& car, int self, float dt) {
    const Vector3 p = flat(car.transform().position());

    // --- Mode: a body near the player's vehicles, a pose elsewhere. ---
    float nearest = 1e9f;  // the gap to the nearest of the player's vehicles
    {
        const auto [first, last] = within(vxs_, p.x, kFar + kLongest + car.half_length_);
        for (size_t k = first; k < last; ++k)
            if (vehicles_[k].kind == Agent::Vehicle)
                nearest = std::min(nearest, (vehicles_[k].pos - p).magnitude() -
                                                vehicles_[k].half_length - car.half_length_);
    }
    car.far_ = nearest > kFar;
    if (!car.physical_ && nearest < physicalGap) set_physical(car, true);
    if (car.physical_ && nearest > releaseGap) set_physical(car, false);
    const Vector3 fwd = car.fwd_;
    // A push shows in the body's speed along its heading.
    if (car.physical_)
        if (const Rigidbody* rb = car.gameObject().GetComponent<Rigidbody>())
            car.v_ = Vector3::Dot(flat(rb->velocity()), fwd);

    // --- Where to go and how fast. ---
    const float look = 5 + 0.4f * std::max(0.0f, car.v_);
    float turn_cos = 1, to_turn = 1e9f;
    const Vector3 target = aim(car, p, look, turn_cos, to_turn);
    Vector3 way = flat(target - p);
    way = way.sqrMagnitude() > 1e-6f ? way.normalized() : fwd;
    // Signed, degrees: positive turns it clockwise seen from above (its yaw grows).
    const float angle = std::atan2(cross_y(fwd, way), Vector3::Dot(fwd, way)) * mathf::kRad2Deg;

    float want = std::max(0.0f, car.speed);
    if (turn_cos < 0.7f && to_turn < 14)
        want = std::min(want, turn_cos < -0.7f ? kUTurnSpeed : kTurnSpeed);
    if (std::fabs(angle) > 35) want = std::min(want, kTurnSpeed);
    const float room = clear_ahead(car, self, p, way, 8 + 2 * std::max(0.0f, car.v_));
    want = std::min(want, std::max(0.0f, (room - kStopGap) * 0.9f));
    // Kept back by another car for long, it goes on past those off its lane for a few lengths.
    const bool held = car.waiting_for_ >= 0 && car.waiting_for_ < static_cast<int>(cars_.size()) &&
                      want < car.speed * 0.5f;
    if (car.patient_ > 0) {
        car.patient_ -= std::fabs(car.v_) * dt;
    } else {
        car.waited_ = held ? car.waited_ + dt : 0.0f;
        if (car.waited_ > kPatience) {
            car.patient_ = kPatientWay;
            car.waited_ = 0;
        }
    }
    car.want_ = want;
    car.steer_ = angle;
}

void Traffic::drive(TrafficCar& car, float dt) {
    Transform& t = car.transform();
    Rigidbody* rb = car.physical_ ? car.gameObject().GetComponent<Rigidbody>() : nullptr;
    const Vector3 fwd = car.fwd_;
    const float want = car.want_;
    car.v_ = mathf::MoveTowards(car.v_, want, (want > car.v_ ? kAccel : kBrake) * dt);
    // Turning needs way on: no turning on the spot. The angle left shrinks as it turns.
    const float share = mathf::Clamp01(std::fabs(car.v_) / 2.5f);
    const float yaw_rate = mathf::Clamp(car.steer_ * 3, -kMaxYaw, kMaxYaw) * share;
    car.steer_ -= yaw_rate * dt;

    car.yaw_ = std::remainder(car.yaw_ + yaw_rate * dt, 360.0f);
    const Heading h = heading_of(car.yaw_);
    car.fwd_ = h.dir;
    if (!rb) {
        const Vector3 now = t.position();
        const Vector3 step = h.dir * (car.v_ * dt);
        t.set_position({now.x + step.x, car.height_, now.z + step.z});
        t.set_rotation(h.turn);
        return;
    }
    // A body: it floats just clear of the road (no wheels to roll, so nothing to tip it over)
    // and keeps its heading; its velocity is set as a driver would hold it, and a push from
    // the side slides it and dies away.
    const Vector3 vel = rb->velocity();
    const Vector3 right = right_of(fwd);
    const float lat =
        mathf::Clamp(mathf::MoveTowards(Vector3::Dot(vel, right), 0, kSlideDecay * dt),
                     -kMaxPushedSpeed, kMaxPushedSpeed);
    const float s = mathf::Clamp(car.v_, -kMaxPushedSpeed, kMaxPushedSpeed);
    rb->WakeUp();
    rb->set_velocity(h.dir * s + right * lat);
    rb->MoveRotation(h.turn);
    if (const Vector3 at = t.position(); std::fabs(at.y - car.height_) > 0.01f)
        rb->MovePosition({at.x, car.height_, at.z});
}

void Traffic::set_physical(TrafficCar& car, bool on) {
    GameObject& o = car.gameObject();
    auto* rb = o.GetComponent<Rigidbody>();
    auto* box = o.GetComponent<BoxCollider>();
    if (on && (!rb || !box)) return;  // a car without a body stays a pose
    car.physical_ = on;
    if (box) {
        box->pairsWithTriggers = false;
        box->set_enabled(on);
    }
    if (!rb) return;
    if (on) {
        rb->isKinematic = false;
        rb->useGravity = false;
        rb->freezeRotation = true;
        rb->set_enabled(true);
        rb->set_velocity(car.fwd_ * car.v_);
    } else {
        rb->set_enabled(false);
        // Back on its wheels, at its own height, heading where it was.
        Vector3 p = car.transform().position();
        car.transform().set_position({p.x, car.height_, p.z});
        car.transform().set_rotation(heading_of(car.yaw_).turn);
    }
}

bool Traffic::vehicle_near(Vector3 p, float radius) const {
    const auto [first, last] = within(vxs_, p.x, radius + kLongest);
    for (size_t k = first; k < last; ++k)
        if ((vehicles_[k].pos - p).magnitude() < radius + vehicles_[k].half_length) return true;
    return false;
}

void Traffic::walk(Passerby& person, float dt) {
    Transform& t = person.transform();
    const int n = static_cast<int>(person.path.size());
    Vector3 here = t.position();

    // Out of the way of a vehicle bearing down: a quick step sideways, off its line.
    const auto [first, last] = within(vxs_, here.x, kDodgeRange + kLongest);
    for (size_t k = first; k < last; ++k) {
        const Agent& a = vehicles_[k];
        const Vector3 rel = flat(here) - a.pos;
        const float speed = a.vel.magnitude();
        if (speed < 2 || rel.magnitude() > kDodgeRange + a.half_length) continue;
        const Vector3 heading = a.vel / speed;
        if (Vector3::Dot(rel, heading) <= 0) continue;
        const Vector3 side = right_of(heading);
        const float off = Vector3::Dot(rel, side);
        if (std::fabs(off) > a.half_width + 0.8f) continue;
        person.aside_ = side * ((off >= 0 ? 1.0f : -1.0f) * (a.half_width + 1.2f - std::fabs(off)));
    }
    if (person.aside_.sqrMagnitude() > 1e-6f) {
        const float left = person.aside_.magnitude();
        const Vector3 step = left > 4 * dt ? person.aside_ * (4 * dt / left) : person.aside_;
        person.aside_ = person.aside_ - step;
        t.set_position(here + step);
        return;
    }

    const int leg = person.leg_;
    const Vector3 to = person.path[(leg + 1) % n];
    Vector3 d = flat(to - here);
    const float dist = d.magnitude();
    if (dist < kArrive) {
        const int next = (leg + 1) % n;
        // A crossing starts only while no vehicle is near it.
        if (std::find(person.crossings.begin(), person.crossings.end(), next) !=
            person.crossings.end()) {
            const Vector3 mid = (person.path[next] + person.path[(next + 1) % n]) * 0.5f;
            person.waiting_ = vehicle_near(flat(mid), kCrossingClear);
            if (person.waiting_) return;
        }
        person.leg_ = next;
        return;
    }
    d = d / dist;
    const float len = std::min(dist, std::max(0.0f, person.speed) * dt);
    t.set_position({here.x + d.x * len, to.y, here.z + d.z * len});
    if (person.facing_ != leg) {
        t.set_rotation(heading_of(yaw_of(d)).turn);
        person.fwd_ = d;
        person.facing_ = leg;
    }
}

void Traffic::FixedUpdate() {
    if (!ready_) return;
    const float dt = engine().deltaTime();
    if (dt <= 0) return;
    gather();
    // In scene order, each car seeing the others as this step found them. A car not touching
    // the player's vehicles looks round every other step (every fourth one far from them) and
    // drives on what it saw in between; people walk every other step, two steps' way at once.
    ++tick_;
    for (size_t i = 0; i < cars_.size(); ++i) {
        TrafficCar& car = *cars_[i];
        if (!car.isActiveAndEnabled()) continue;
        const uint64_t every = car.physical_ ? 1 : car.far_ ? 4 : 2;
        if ((tick_ + i) % every == 0)
            decide(car, static_cast<int>(i), dt * static_cast<float>(every));
        drive(car, dt);
    }
    for (size_t i = 0; i < people_.size(); ++i)
        if ((tick_ + i) % 2 == 0 && people_[i]->isActiveAndEnabled()) walk(*people_[i], dt * 2);
}

}  // namespace platform
