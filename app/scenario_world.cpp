// Scenario steps and conditions for the world's ready-made parts:
//
//   {"drive": "Car", "to": "Goal", "timeout": 60}          the player's car, by holding keys
//   {"drive": "Car", "to": ["Bend", "Goal"], "timeout": 60} the same through waypoints
//   {"walk": "Officer", "to": "Goal", "timeout": 60}       the player on foot, by holding keys
//   {"until": {"inside": "Car", "volume": "Goal"}, "timeout": 5}     also "outside"
//   {"until": {"moved": "Officer", "at_least": 2}, "timeout": 5}     units over the ground from
//                                                         where it stood when the step began
//   {"until": {"moved": "Car", "at_least": 2, "backwards": true}, "timeout": 5}   only the way
//                                                         it faced away from then (reversing)
//   {"until": {"turned": "Car", "at_least": 20}, "timeout": 5}       degrees of heading since
//   {"expect": {"opacity": "ScreenFader", "equals": 1, "tolerance": 0.01}}
//   {"expect": {"marker": "Obj"}}  / {"expect": {"marker": "Obj", "equals": false}}
//   {"expect": {"no_marker": "Obj"}}
//   {"expect": {"camera": "L3Camera2"}}   the camera a window draws now is that object's
//
// drive and walk end as soon as the object is inside the last target's trigger volume (tested
// before the first frame and after each one). A drive keeps a driver's distance from the town's
// cars and passers-by ahead, braking and waiting behind them as a person would. A waypoint is
// passed when the object is inside its trigger volume, or within a few units of it when it has
// none. They act as a player with a keyboard does: each frame they hold or let go of the keys bound
// to the axes the vehicle or the person reads (W/S, A/D, Space by default), from where it heads to
// where its target lies, and the game sees those keys exactly as it sees a window's. At the end of
// a drive the keys are let go and the brake key held, so the vehicle stops in the volume (the next
// drive lets it go); at the end of a walk every key is let go. A vehicle of no player takes its
// controller's inputs.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/scenario_kinds.h"
#include "platform/physics/physics.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/world/camera.h"
#include "platform/world/minimap.h"
#include "platform/world/screen_fader.h"
#include "platform/world/third_person.h"
#include "platform/world/traffic.h"
#include "platform/world/vehicle.h"

namespace app {

namespace {

using platform::GameObject;
using platform::Vector3;

constexpr double kDefaultTimeout = 60;
// A driver kept standing behind a car this long edges on past the cars for a while.
constexpr double kDriverPatience = 3, kEdgeOn = 3;
// How near a waypoint without a trigger volume counts as passing it.
constexpr float kWaypointReach = 3.0f;

std::string where(const Vector3& p) {
    std::string text = "[";  // built up: `"[" + string` trips a false GCC 12 -Wrestrict
    text += platform::format_number(p.x) + ", " + platform::format_number(p.y) + ", " +
            platform::format_number(p.z) + "]";
    return text;
}

float flat_distance(Vector3 a, Vector3 b) {
    a.y = b.y = 0;
    return Vector3::Distance(a, b);
}

bool has_trigger(const GameObject& o) {
    for (auto* c : o.GetComponentsInChildren<platform::Collider>(true))
        if (c->isTrigger) return true;
    return false;
}

// --- Shared by drive and walk: the shape and the way. ---------------------------------------

std::string validate_route(const Json& step, const char* verb) {
    if (!step[verb].is_string()) return std::string("'") + verb + "' takes an object path";
    if (!step.contains("to")) return std::string("'") + verb + "' needs \"to\"";
    const Json& to = step["to"];
    if (to.is_array()) {
        if (to.empty()) return "\"to\" lists no target";
        for (const Json& t : to)
            if (!t.is_string()) return "\"to\" takes an object path or a list of them";
    } else if (!to.is_string()) {
        return "\"to\" takes an object path or a list of them";
    }
    if (step.contains("timeout") &&
        (!step["timeout"].is_number() || step["timeout"].get<double>() <= 0))
        return "\"timeout\" takes a positive number of seconds";
    return {};
}

// The objects of "to", in order; the last one is the target whose volume must be reached.
std::string resolve_route(ScenarioRunner& r, const Json& step, std::vector<GameObject*>& out) {
    std::vector<std::string> paths;
    if (step["to"].is_string())
        paths.push_back(step["to"].get<std::string>());
    else
        for (const Json& t : step["to"])
            paths.push_back(t.get<std::string>());
    for (const std::string& p : paths) {
        std::string err;
        GameObject* o = r.Resolve(p, err);
        if (!o) return err;
        out.push_back(o);
    }
    if (!has_trigger(*out.back())) return "'" + paths.back() + "' has no trigger volume";
    return {};
}

long frames_for(ScenarioRunner& r, const Json& step) {
    double timeout = step.value("timeout", kDefaultTimeout);
    return frames_in(timeout, r.dt(), /*round_up=*/true);
}

// Whether `mover` has passed `point` on its way.
bool passed(platform::Physics& ph, GameObject& mover, GameObject& point) {
    if (has_trigger(point)) return ph.IsInside(mover, point);
    return flat_distance(mover.transform().position(), point.transform().position()) <=
           kWaypointReach;
}

// --- drive -------------------------------------------------------------------------------

struct DriveInputs {
    float throttle = 0, brake = 0, steering = 0;
};

// What a driver sees on the road ahead: the room before the nearest of the town's cars and
// passers-by on the car's way towards `goal`, bumper to bumper (`range` when the way is clear).
// Without `cars`, only the people count (a driver kept waiting by a car that waits too).
float room_ahead(const platform::Traffic* traffic, const platform::VehicleController& car,
                 Vector3 goal, float range, bool cars = true) {
    if (!traffic) return range;
    const platform::Transform& t = car.transform();
    const Vector3 p = t.position();
    Vector3 fwd = goal - p;
    fwd.y = 0;
    if (fwd.sqrMagnitude() < 1e-6f) return range;
    fwd = fwd.normalized();
    const Vector3 side = Vector3::Cross(Vector3::up(), fwd);
    float half_length = 2.25f, half_width = 1;
    if (const auto* box = car.gameObject().GetComponent<platform::BoxCollider>()) {
        half_length = box->size.z * 0.5f;
        half_width = box->size.x * 0.5f;
    }
    float room = range;
    auto look = [&](const platform::Transform& o, float other_length, float other_width) {
        const Vector3 rel = o.position() - p;
        const float ahead = Vector3::Dot(rel, fwd);
        if (ahead <= 0 || ahead > range + other_length) return;
        if (std::fabs(Vector3::Dot(rel, side)) > half_width + other_width + 0.4f) return;
        room = std::min(room, ahead - half_length - other_length);
    };
    if (cars)
        for (const platform::TrafficCar* c : traffic->cars())
            if (c->isActiveAndEnabled()) look(c->transform(), 2.25f, 1.0f);
    for (const platform::Passerby* person : traffic->people())
        if (person->isActiveAndEnabled()) look(person->transform(), 0.4f, 0.4f);
    return room;
}

// A plain pursuit: steer towards the goal, slow down near the last one, for sharp turns and
// coming up to a corner (`corner`: how far the way turns at the goal, degrees), back up when
// the goal lies beside the car inside its turning circle, and keep a driver's distance from
// what is ahead on the road (`room`, bumper to bumper).
DriveInputs steer_towards(const platform::VehicleController& car, Vector3 goal, bool last,
                          float room, float corner = 0) {
    const platform::Transform& t = car.transform();
    Vector3 to = goal - t.position();
    to.y = 0;
    float dist = to.magnitude();
    Vector3 local = t.InverseTransformDirection(to);
    float angle = std::atan2(local.x, local.z) * platform::mathf::kRad2Deg;
    DriveInputs in;
    in.steering = platform::mathf::Clamp(angle / 25.0f, -1, 1);
    float desired = last ? platform::mathf::Clamp(dist * 0.7f, 2.0f, 10.0f) : 12.0f;
    if (std::fabs(angle) > 60) desired = std::fmin(desired, 4.0f);
    // Into a corner at walking pace, braking for it from a few lengths out.
    if (corner > 40) desired = std::fmin(desired, 4.5f + std::fmax(0.0f, dist - 6) * 0.6f);
    float max = car.maxSpeed > 0 ? car.maxSpeed : 1.0f;
    float speed = car.forwardSpeed();
    if (dist < 6 && std::fabs(angle) > 70) {
        // Reversing turns the other way round.
        in.throttle = -0.5f;
        in.steering = -in.steering;
        return in;
    }
    desired = std::fmin(desired, std::fmax(0.0f, (room - 3) * 0.8f));
    if (desired < 0.5f) {  // something stands close ahead: wait behind it
        in.throttle = 0;
        in.brake = 1;
        return in;
    }
    in.throttle = platform::mathf::Clamp(desired / max, 0.05f, 1.0f);
    if (speed > desired + 2) {
        in.throttle = 0;
        in.brake = 1;
    }
    return in;
}

// The first keyboard key of an axis's positive (or negative) side, None when it has none.
platform::KeyCode bound_key(const platform::Input& in, const std::string& axis, bool positive) {
    for (const platform::AxisBinding& b : in.bindings()) {
        if (b.axis != axis) continue;
        for (platform::KeyCode k : positive ? b.positive : b.negative)
            if (!platform::is_gamepad_key(k)) return k;
    }
    return platform::KeyCode::None;
}

// Holds `want` of `keys` and lets go of the rest, as a player's fingers would, from the next
// frame on.
void hold_keys(platform::Input& in, const std::vector<platform::KeyCode>& keys,
               const std::vector<platform::KeyCode>& want) {
    for (platform::KeyCode k : keys) {
        if (k == platform::KeyCode::None) continue;
        const bool wanted = std::find(want.begin(), want.end(), k) != want.end();
        if (wanted && !in.GetKey(k)) in.Hold(k);
        if (!wanted && in.GetKey(k)) in.Release(k);
    }
}

// The keys a player's car is driven by.
struct DriveKeys {
    platform::KeyCode forward, back, brake, left, right;
    std::vector<platform::KeyCode> all() const { return {forward, back, brake, left, right}; }
};

DriveKeys drive_keys(const platform::Input& in, const platform::VehicleController& car) {
    // The steering keys are those of the steering axis: in steering-wheel mode they turn the
    // drawn wheel, which the car reads.
    return {bound_key(in, car.throttleAxis, true), bound_key(in, car.throttleAxis, false),
            bound_key(in, car.brakeAxis, true), bound_key(in, car.steerAxis, false),
            bound_key(in, car.steerAxis, true)};
}

// Keys towards the inputs the pursuit wants: the throttle key while the car reads less than it
// wants, the brake key to brake, and a steering key while the steering it reads is short of the
// wanted one.
void apply(ScenarioRunner& r, platform::VehicleController& car, const DriveInputs& want) {
    if (!car.playerControlled) {
        car.SetInputs(want.throttle, want.brake, want.steering);
        return;
    }
    platform::Input& in = r.engine().input();
    const DriveKeys keys = drive_keys(in, car);
    // What the car reads (the drawn wheel's value in steering-wheel mode), held or not.
    const float throttle = in.GetAxis(car.throttleAxis);
    const float steering = in.GetAxis(car.steeringAxisName());
    std::vector<platform::KeyCode> held;
    if (want.brake > 0) held.push_back(keys.brake);
    if (want.throttle > 0 && throttle < want.throttle) held.push_back(keys.forward);
    if (want.throttle < 0 && throttle > want.throttle) held.push_back(keys.back);
    constexpr float kSlack = 0.05f;
    if (steering < want.steering - kSlack) held.push_back(keys.right);
    if (steering > want.steering + kSlack) held.push_back(keys.left);
    hold_keys(in, keys.all(), held);
}

// The end of a drive: every key let go but the brake's.
void stop(ScenarioRunner& r, platform::VehicleController& car) {
    if (!car.playerControlled) {
        car.SetInputs(0, 1, 0);
        return;
    }
    platform::Input& in = r.engine().input();
    const DriveKeys keys = drive_keys(in, car);
    hold_keys(in, keys.all(), {keys.brake});
}

std::string run_drive(ScenarioRunner& r, const Json& step) {
    std::string err;
    std::string name = step["drive"].get<std::string>();
    GameObject* vehicle = r.Resolve(name, err);
    if (!vehicle) return err;
    auto* car = vehicle->GetComponent<platform::VehicleController>();
    if (!car) return "'" + name + "' has no VehicleController";
    std::vector<GameObject*> route;
    if (err = resolve_route(r, step, route); !err.empty()) return err;

    platform::Physics& ph = platform::physics(r.engine());
    platform::Ref<platform::VehicleController> ref(car);
    platform::Ref<platform::Traffic> traffic(r.engine().FindObjectOfType<platform::Traffic>());
    double waited = 0, edging = 0;  // seconds standing behind a car; seconds edging past cars
    size_t next = 0;
    long max_frames = frames_for(r, step);
    for (long i = 0;; ++i) {
        car = ref.get();
        if (!car) return "'" + name + "' went away while driving";
        while (next + 1 < route.size() && passed(ph, *vehicle, *route[next]))
            ++next;
        if (next + 1 == route.size() && ph.IsInside(*vehicle, *route.back())) {
            stop(r, *car);
            return {};
        }
        if (i >= max_frames) break;
        // Kept standing behind a car for a while (one that may wait for this one), a driver
        // edges on past it, minding only the people, for a few seconds.
        const Vector3 goal = route[next]->transform().position();
        const float range = 8 + 1.5f * std::fabs(car->forwardSpeed());
        const bool past_cars = edging > 0;
        const float room = room_ahead(traffic.get(), *car, goal, range, !past_cars);
        if (past_cars) {
            edging -= r.dt();
        } else if (room < 3.5f && std::fabs(car->forwardSpeed()) < 0.5f) {
            waited += r.dt();
            if (waited > kDriverPatience) edging = kEdgeOn, waited = 0;
        } else {
            waited = 0;
        }
        float corner = 0;  // how far the way turns at the waypoint ahead
        if (next + 1 < route.size()) {
            Vector3 in = goal - vehicle->transform().position(),
                    out = route[next + 1]->transform().position() - goal;
            in.y = out.y = 0;
            if (in.sqrMagnitude() > 1e-4f && out.sqrMagnitude() > 1e-4f)
                corner = Vector3::Angle(in, out);
        }
        apply(r, *car, steer_towards(*car, goal, next + 1 == route.size(), room, corner));
        r.Frame();
    }
    stop(r, *car);
    GameObject* goal = route[next];
    return "vehicle '" + name + "' at " + where(vehicle->transform().position()) +
           " did not reach '" + route.back()->name() + "' within " +
           platform::format_number(step.value("timeout", kDefaultTimeout)) + " s (heading for '" +
           goal->name() + "', " +
           platform::format_number(
               flat_distance(vehicle->transform().position(), goal->transform().position())) +
           " units away" + (car->drivingEnabled ? "" : "; driving is disabled") +
           (car->body() && car->body()->isKinematic ? "; its body is kinematic" : "") + ")";
}

// --- walk --------------------------------------------------------------------------------

// Keys that turn the person to face the goal, and walk on while it roughly faces it.
std::vector<platform::KeyCode> walk_keys(const platform::Transform& t, Vector3 goal,
                                         platform::KeyCode forward, platform::KeyCode left,
                                         platform::KeyCode right) {
    Vector3 to = goal - t.position();
    to.y = 0;
    const Vector3 local = t.InverseTransformDirection(to);
    const float angle = std::atan2(local.x, local.z) * platform::mathf::kRad2Deg;
    std::vector<platform::KeyCode> held;
    if (angle > 4) held.push_back(right);
    if (angle < -4) held.push_back(left);
    if (std::fabs(angle) < 40) held.push_back(forward);
    return held;
}

std::string run_walk(ScenarioRunner& r, const Json& step) {
    std::string err;
    std::string name = step["walk"].get<std::string>();
    GameObject* who = r.Resolve(name, err);
    if (!who) return err;
    auto* person = who->GetComponent<platform::ThirdPersonController>();
    if (!person)
        return "'" + name + "' has no ThirdPersonController (walk moves the player on foot)";
    std::vector<GameObject*> route;
    if (err = resolve_route(r, step, route); !err.empty()) return err;

    platform::Input& in = r.engine().input();
    const platform::KeyCode forward = bound_key(in, person->moveYAxis, true),
                            left = bound_key(in, person->moveXAxis, false),
                            right = bound_key(in, person->moveXAxis, true);
    const std::vector<platform::KeyCode> keys = {forward, left, right};
    platform::Physics& ph = platform::physics(r.engine());
    platform::Ref<platform::ThirdPersonController> ref(person);
    size_t next = 0;
    long max_frames = frames_for(r, step);
    for (long i = 0;; ++i) {
        if (!ref.get()) return "'" + name + "' went away while walking";
        while (next + 1 < route.size() && passed(ph, *who, *route[next]))
            ++next;
        if (next + 1 == route.size() && ph.IsInside(*who, *route.back())) {
            hold_keys(in, keys, {});
            return {};
        }
        if (i >= max_frames) break;
        hold_keys(
            in, keys,
            walk_keys(who->transform(), route[next]->transform().position(), forward, left, right));
        r.Frame();
    }
    hold_keys(in, keys, {});
    return "'" + name + "' at " + where(who->transform().position()) + " did not reach '" +
           route.back()->name() + "' within " +
           platform::format_number(step.value("timeout", kDefaultTimeout)) + " s" +
           (who->activeInHierarchy() ? "" : " (it is inactive)");
}

// --- Conditions --------------------------------------------------------------------------

std::string validate_inside(const Json& cond, const char* kind) {
    if (!cond[kind].is_string()) return std::string("'") + kind + "' takes an object path";
    if (!cond.contains("volume") || !cond["volume"].is_string())
        return std::string("'") + kind + "' needs a \"volume\" object path";
    return {};
}

std::optional<std::string> check_inside(ScenarioRunner& r, const Json& cond, bool want_inside) {
    const char* kind = want_inside ? "inside" : "outside";
    std::string err;
    GameObject* o = r.Resolve(cond[kind].get<std::string>(), err);
    if (!o) return err;
    GameObject* volume = r.Resolve(cond["volume"].get<std::string>(), err);
    if (!volume) return err;
    if (!has_trigger(*volume)) return "'" + volume->name() + "' has no trigger volume";
    bool inside = platform::physics(r.engine()).IsInside(*o, *volume);
    if (inside == want_inside) return std::nullopt;
    return std::string(inside ? "inside" : "outside") + ", at " + where(o->transform().position());
}

std::string validate_object(const Json& cond, const char* kind) {
    if (!cond[kind].is_string()) return std::string("'") + kind + "' takes an object path";
    return {};
}

std::optional<std::string> check_opacity(ScenarioRunner& r, const Json& cond) {
    std::string err;
    GameObject* o = r.Resolve(cond["opacity"].get<std::string>(), err);
    if (!o) return err;
    auto* fader = o->GetComponent<platform::ScreenFader>();
    if (!fader) return std::string("no screen fader on it");
    double tol = cond.value("tolerance", 1e-3);
    if (std::fabs(fader->opacity() - cond["equals"].get<double>()) <= tol) return std::nullopt;
    return platform::format_number(fader->opacity());
}

std::optional<std::string> check_camera(ScenarioRunner& r, const Json& cond) {
    std::string err;
    GameObject* o = r.Resolve(cond["camera"].get<std::string>(), err);
    if (!o) return err;
    if (!o->GetComponent<platform::Camera>()) return std::string("no camera on it");
    const platform::Camera* drawn = platform::Camera::drawn();
    if (drawn && &drawn->gameObject() == o) return std::nullopt;
    return drawn ? "'" + drawn->gameObject().name() + "' is drawn" : std::string("no camera on");
}

std::optional<std::string> check_marker(ScenarioRunner& r, const Json& cond, bool want) {
    const char* kind = want ? "marker" : "no_marker";
    if (want && cond.contains("equals")) want = cond["equals"].get<bool>();
    std::string err;
    GameObject* o = r.Resolve(cond[kind].get<std::string>(), err);
    if (!o) return err;
    auto* m = o->GetComponent<platform::MinimapMarker>();
    bool present = m && !m->removed();
    if (present == want) return std::nullopt;
    if (!m) return std::string("no minimap marker on it");
    return std::string(present ? "a marker" : "its marker removed");
}

// --- moved and turned: from where the object stood when the step began ----------------------

std::string validate_since(const Json& cond, const char* kind) {
    if (!cond[kind].is_string()) return std::string("'") + kind + "' takes an object path";
    if (!cond.contains("at_least") || !cond["at_least"].is_number() ||
        !(cond["at_least"].get<double>() >= 0))
        return std::string("'") + kind + "' needs \"at_least\": a number, 0 or more";
    if (cond.contains("backwards") && !(cond["backwards"].is_boolean()))
        return "\"backwards\" takes true or false";
    return {};
}

float yaw_of(const GameObject& o) {
    const Vector3 f = o.transform().forward();
    return std::atan2(f.x, f.z) * platform::mathf::kRad2Deg;
}

std::optional<std::string> check_since(ScenarioRunner& r, const Json& cond, bool turned) {
    const char* kind = turned ? "turned" : "moved";
    const std::string path = cond[kind].get<std::string>();
    std::string err;
    GameObject* o = r.Resolve(path, err);
    if (!o) throw MalformedStep{err};
    // The first test of the step notes where it stood.
    Json& start = r.step_state()[std::string(kind) + ":" + path];
    const Vector3 p = o->transform().position();
    if (start.is_null()) {
        const Vector3 f = o->transform().forward();
        start = turned ? Json(yaw_of(*o)) : Json::array({p.x, p.y, p.z, f.x, f.z});
    }
    const double want = cond["at_least"].get<double>();
    double now = 0;
    if (turned) {
        now = std::fabs(platform::mathf::DeltaAngle(start.get<float>(), yaw_of(*o)));
    } else if (cond.value("backwards", false)) {
        // Along its backward direction as it faced then, over the ground.
        const float fx = start[3].get<float>(), fz = start[4].get<float>();
        const float len = std::hypot(fx, fz);
        if (len > 1e-6f)
            now = -((p.x - start[0].get<float>()) * fx + (p.z - start[2].get<float>()) * fz) / len;
    } else {
        now =
            flat_distance(p, {start[0].get<float>(), start[1].get<float>(), start[2].get<float>()});
    }
    if (now + 1e-6 >= want) return std::nullopt;
    return turned ? platform::format_number(now) + " degrees"
                  : platform::format_number(now) + " units" +
                        (cond.value("backwards", false) ? " backwards" : "") + ", at " + where(p);
}

const bool registered = [] {
    register_condition_kind(
        "moved", {[](const Json& c) { return validate_since(c, "moved"); },
                  [](ScenarioRunner& r, const Json& c) { return check_since(r, c, false); },
                  {"at_least", "backwards"}});
    register_condition_kind(
        "turned", {[](const Json& c) { return validate_since(c, "turned"); },
                   [](ScenarioRunner& r, const Json& c) { return check_since(r, c, true); },
                   {"at_least"}});
    register_step_kind(
        "drive",
        {[](const Json& s) { return validate_route(s, "drive"); }, run_drive, {"to", "timeout"}});
    register_step_kind(
        "walk",
        {[](const Json& s) { return validate_route(s, "walk"); }, run_walk, {"to", "timeout"}});
    register_condition_kind(
        "inside", {[](const Json& c) { return validate_inside(c, "inside"); },
                   [](ScenarioRunner& r, const Json& c) { return check_inside(r, c, true); },
                   {"volume"}});
    register_condition_kind(
        "outside", {[](const Json& c) { return validate_inside(c, "outside"); },
                    [](ScenarioRunner& r, const Json& c) { return check_inside(r, c, false); },
                    {"volume"}});
    register_condition_kind("opacity", {[](const Json& c) -> std::string {
                                            if (std::string e = validate_object(c, "opacity");
                                                !e.empty())
                                                return e;
                                            if (!c.contains("equals") || !c["equals"].is_number())
                                                return "'opacity' needs a number \"equals\"";
                                            return {};
                                        },
                                        check_opacity,
                                        {"equals", "tolerance"}});
    register_condition_kind(
        "marker", {[](const Json& c) -> std::string {
                       if (std::string e = validate_object(c, "marker"); !e.empty()) return e;
                       if (c.contains("equals") && !c["equals"].is_boolean())
                           return "'marker' takes a boolean \"equals\" (present or not)";
                       return {};
                   },
                   [](ScenarioRunner& r, const Json& c) { return check_marker(r, c, true); },
                   {"equals"}});
    register_condition_kind(
        "camera", {[](const Json& c) { return validate_object(c, "camera"); }, check_camera});
    register_condition_kind(
        "no_marker", {[](const Json& c) { return validate_object(c, "no_marker"); },
                      [](ScenarioRunner& r, const Json& c) { return check_marker(r, c, false); }});
    return true;
}();

}  // namespace

}  // namespace app
