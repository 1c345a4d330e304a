#pragma once
// Town traffic: civilian cars that drive the streets on lanes, and people who walk the pavements
// and cross the streets at the crossings. One Traffic component holds the street network and
// moves every car and passer-by below its object, each physics step, in a fixed order, so a run
// is the same run after run.
//
//   * Streets: `nodes` are junctions and street ends, `roads` pairs of node indices (a two-way
//     street between them) and `laneOffsets` how far right of its centre line each road's cars
//     keep. At a node a car takes its next road by its own seeded choice: on, left or right, and
//     back only where the street ends.
//   * Cars slow for, and stop behind, whatever is ahead on their way: another car, a person,
//     the player's vehicle or a walking character (what carries a vehicle controller, a character
//     mover or a walker). Of two cars that wait for each other the earlier one goes first, and a
//     car kept waiting by others that cross its way goes on after a while, so no ring of cars
//     at a junction waits for ever.
//   * Far from the player's vehicles a car is moved by its pose alone and has no collider: it
//     keeps to its lane, so it never meets a wall. Within `physicalGap` of one (bumper to bumper)
//     it becomes a body of the physics world, so a bump pushes it and walls stop it; it floats
//     just clear of the road, upright, with its speed bounded, so it is never flung. Beyond
//     `releaseGap` it goes back to being moved by its pose, on towards its lane.
//   * People (Passerby) walk their own loop of points; a leg that crosses a street begins only
//     while no vehicle is near the crossing. A vehicle bearing down on one makes them step aside.
//   * Neither takes part in trigger events (their colliders pair with no volume), and neither is
//     given a tag: the level scripts never see them.
//   * The setting world.traffic false switches all of them off (an empty town, for tests); the
//     street network stays.
//   * A car with no lane within `laneSearch` of where it stands at start is left out (switched
//     off), with one log line naming it.

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class Rigidbody;
class BoxCollider;

// A civilian car; its object carries a BoxCollider and a Rigidbody, both switched off in the
// scene (the Traffic switches them on near the player's vehicles).
class TrafficCar final : public Component {
  public:
    float speed = 8;  // cruising, units per second
    int seed = 0;     // its choices at the junctions

    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("seed", seed);
    }

    // --- State, for tests and the overlay. -------------------------------------------------
    // Speed along its heading now, units per second.
    float currentSpeed() const { return v_; }
    // A body of the physics world now (near the player's vehicles).
    bool physical() const { return physical_; }
    // The directed lane it drives: 2 * road for the road's way, 2 * road + 1 against it; -1
    // before the traffic has placed it, or when it was left out.
    int lane() const { return lane_; }

  private:
    friend class Traffic;
    static constexpr int kCurve = 6;  // pieces of a turn's curve
    int lane_ = -1, next_ = -1;
    // The way through the coming node (Traffic::plan): points, their distances along it, and
    // where it joins the next lane.
    Vector3 way_[kCurve + 4];
    float way_at_[kCurve + 4] = {};
    int way_count_ = 0;
    int seg_ = 0;  // the piece of the way it was last nearest
    Vector3 exit_;
    float turn_cos_ = 1;
    uint32_t choices_ = 0;              // junctions passed, for the seeded choice
    float v_ = 0;                       // speed along the heading
    float yaw_ = 0;                     // heading, degrees about the world's up axis
    Vector3 fwd_ = Vector3::forward();  // the way it faces (of yaw_)
    float height_ = 0;                  // where its pivot stands above the ground plane
    float half_length_ = 2.25f, half_width_ = 1;
    bool physical_ = false;
    bool far_ = false;      // far from every player's vehicle at its last look round
    int waiting_for_ = -1;  // the agent it stopped for in the last step (-1: none)
    float waited_ = 0;      // seconds it has been kept back by another car
    float patient_ = 0;     // units still to drive past the cars off its lane
    float want_ = 0;        // the speed it last decided on
    float steer_ = 0;       // degrees still to turn towards where it last looked
};

// A person walking a loop of points: `path` in order, back to the first; the legs whose
// indices are in `crossings` (from point i to point i + 1) cross a street.
class Passerby final : public Component {
  public:
    std::vector<Vector3> path;
    std::vector<int> crossings;
    float speed = 1.3f;  // units per second
    int start = 0;       // the point it walks from first

    template <class V>
    void fields(V& v) {
        v("path", path);
        v("crossings", crossings);
        v("speed", speed);
        v("start", start);
    }
    void CheckLoaded(std::vector<std::string>& problems) const override;

    // --- State, for tests. --------------------------------------------------------------
    // The leg it walks now: from path[leg()] to the next point.
    int leg() const { return leg_; }
    // Standing at a crossing's kerb while a vehicle is near.
    bool waiting() const { return waiting_; }

  private:
    friend class Traffic;
    int leg_ = 0;
    bool placed_ = false;
    bool waiting_ = false;
    int facing_ = -1;  // the leg it was last turned to face
    Vector3 fwd_ = Vector3::forward();
    Vector3 aside_;  // a step aside still to make (out of a vehicle's way)
};

class Traffic final : public Component {
  public:
    // --- Scene-set fields: the street network. ------------------------------------------
    std::vector<Vector3> nodes;
    std::vector<int> roads;          // pairs of node indices
    std::vector<float> laneOffsets;  // one per road
    float physicalGap = 4;           // to a player's vehicle: a car becomes a body
    float releaseGap = 8;            // ... and is moved by its pose again
    float laneSearch = 4;            // at start, from a car to its lane

    template <class V>
    void fields(V& v) {
        v("nodes", nodes);
        v("roads", roads);
        v("laneOffsets", laneOffsets);
        v("physicalGap", physicalGap);
        v("releaseGap", releaseGap);
        v("laneSearch", laneSearch);
    }
    void CheckLoaded(std::vector<std::string>& problems) const override;

    void Start() override;
    void FixedUpdate() override;

    // The cars and people it moves (those left out excluded), in scene order.
    const std::vector<TrafficCar*>& cars() const { return cars_; }
    const std::vector<Passerby*>& people() const { return people_; }

    // A directed lane: from one node to the next along a road, offset to the right.
    struct Lane {
        int from = 0, to = 0;
        Vector3 a, b;  // where it starts and ends, on the ground plane
        Vector3 dir;   // unit, from a to b
        float length = 0;
    };
    const std::vector<Lane>& lanes() const { return lanes_; }

  private:
    // Something a car or person keeps its distance from, as this step found it.
    struct Agent {
        Vector3 pos, fwd, vel;
        float half_length = 0.4f, half_width = 0.4f;
        enum Kind { Car, Person, Vehicle, Character } kind = Car;
        int index = -1;  // into cars_ for a car
        int order = 0;   // as gathered, to break ties when sorted
    };
    void build_lanes();
    bool place(TrafficCar& car);
    int choose_next(TrafficCar& car, int lane);
    void plan(TrafficCar& car);
    // Where `car` steers for now, and the lane turn ahead (cosine of its angle).
    Vector3 aim(TrafficCar& car, Vector3 p, float look, float& turn_cos, float& to_turn);
    void gather();
    float clear_ahead(const TrafficCar& car, int self, Vector3 p, Vector3 way, float range);
    // Looks round: where to steer and how fast (every other step far from the player).
    void decide(TrafficCar& car, int self, float dt);
    // Moves it a step on what it last decided.
    void drive(TrafficCar& car, float dt);
    void set_physical(TrafficCar& car, bool on);
    void walk(Passerby& person, float dt);
    bool vehicle_near(Vector3 p, float radius) const;
    static std::pair<size_t, size_t> within(const std::vector<float>& xs, float x, float r);

    std::vector<Lane> lanes_;
    std::vector<std::vector<int>> leaving_;  // per node, the lanes that start there
    std::vector<TrafficCar*> cars_;
    std::vector<Passerby*> people_;
    // The player's vehicles and the walking characters, with what the looks ahead need of them.
    struct Mover {
        Ref<GameObject> object;
        Ref<Rigidbody> body;
        bool vehicle = false;
        float half_length = 0.4f, half_width = 0.4f;
    };
    std::vector<Mover> movers_;
    std::vector<Agent> agents_;    // this step's, by x
    std::vector<float> xs_;        // their x
    std::vector<Agent> vehicles_;  // the cars and the player's vehicles among them, by x
    std::vector<float> vxs_;
    std::vector<int> order_;     // last step's agents, as gathered, in the order of their x
    std::vector<Agent> sorted_;  // the sort's room
    bool ready_ = false;
    uint64_t tick_ = 0;  // physics steps run
};

}  // namespace platform
