#pragma once
// The engine: the clock, the running scene, the frame loop and the services. One frame, in
// order:
//   1. a pending scene load is applied (old objects torn down; new ones created, enabled, started)
//   2. clock: deltaTime = dt * timeScale
//   3. physics: fixed steps of fixedDeltaTime of scaled time (FixedUpdate, step, trigger events),
//      at most "physics.max_steps_per_frame" of them; the rest of a huge frame is dropped
//   4. Start for components activated since, then Update, then LateUpdate
//   5. services pump (downloads, ad callbacks)
//   6. timed routines whose wait is over resume; repeating calls whose time has come fire
//   7. GUI pass
//   8. deferred destroys take effect
// Everything runs on the calling thread.

#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/name_index.h"
#include "platform/core/object.h"
#include "platform/core/scheduler.h"

namespace platform {

class Log;
class Settings;
class Storage;
class PrefStore;
class AdService;
class AppServices;
class Input;
class Audio;
class Http;
class Gui;
class Physics;

// Builds a scene into the engine: create objects (the engine starts them afterwards). Returns an
// error text, or empty on success.
using SceneBuilder = std::function<std::string(Engine&)>;

// Per-frame extension points for layers above the core (physics, the world's ready-made parts).
class EngineModule {
  public:
    virtual ~EngineModule() = default;
    // One fixed step, after FixedUpdate: advance and dispatch events.
    virtual void physics_step(double /*fixed_dt*/) {}
    // Each frame after Update, before routines.
    virtual void frame_update(double /*scaled_dt*/, double /*unscaled_dt*/) {}
    // The scene is about to be torn down.
    virtual void scene_unloading() {}
    // Each frame just before and just after the GUI pass (OnGUI).
    virtual void gui_begin() {}
    virtual void gui_end() {}
};

class Engine {
  public:
    struct Options {
        double fixed_delta_time = 0.02;
        uint32_t random_seed = 12345;
    };
    Engine();
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine that game code talks to (the last one constructed and not yet destroyed).
    static Engine& current();
    static bool has_current();

    // --- Frame loop ---------------------------------------------------------------------------
    void frame(double dt = 0.02);
    void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i)
            frame(dt);
    }
    int64_t frame_count() const { return frame_count_; }

    // --- Time ---------------------------------------------------------------------------------
    // Scaled time since start (continues across scenes).
    double time() const { return time_; }
    double unscaled_time() const { return unscaled_time_; }
    // The frame's scaled step; fixedDeltaTime inside physics steps.
    float deltaTime() const { return static_cast<float>(in_fixed_step_ ? fixed_dt_ : delta_time_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaled_delta_); }
    float fixedDeltaTime() const { return static_cast<float>(fixed_dt_); }
    float timeScale() const { return time_scale_; }
    void set_timeScale(float s) { time_scale_ = s < 0 ? 0 : s; }

    // --- Scenes -------------------------------------------------------------------------------
    void register_scene(std::string name, SceneBuilder builder);
    bool has_scene(std::string_view name) const;
    std::vector<std::string> scene_names() const;
    // Deferred to the start of the next frame; the last request of a frame wins.
    void LoadScene(std::string_view name);
    // Loads at once (tests, the executable's first scene). Returns an error text or empty.
    // Without `start` the objects are built but nothing is activated (lint, dump).
    std::string load_scene_now(std::string_view name, bool start = true);
    const std::string& scene_name() const { return scene_name_; }
    const std::string& pending_scene() const { return pending_scene_; }
    // Ends the running scene: every object is torn down.
    void unload_scene();

    // --- Objects ------------------------------------------------------------------------------
    // A new root object, active, in the running scene.
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    // A deep copy of `original` with its components and field values; references that pointed
    // into the original point into the copy. Activated as the original's active flag says.
    GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject* Instantiate(const GameObject& original, Vector3 position, Quaternion rotation);
    // Removed at the end of the frame (components and children with it).
    void Destroy(GameObject* obj);
    void Destroy(Component* c);
    void DestroyImmediate(GameObject* obj);

    // The root objects in scene order.
    const std::vector<GameObject*>& roots() const;
    // Every live object of the scene, parents before children, in scene order.
    std::vector<GameObject*> all_objects() const;
    // Name or path "A/B/C" among active objects (A anywhere, then children).
    GameObject* Find(std::string_view path) const;
    // The same among all objects, active or not; `matches` receives the count for A.
    GameObject* FindAny(std::string_view path, int* matches = nullptr) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    // First component of class T on an active object, in scene order.
    template <class T>
    T* FindObjectOfType() const {
        for (GameObject* o : all_objects()) {
            if (!o->activeInHierarchy()) continue;
            if (auto* t = o->GetComponent<T>()) return t;
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (GameObject* o : all_objects())
            if (o->activeInHierarchy())
                for (auto* t : o->GetComponents<T>())
                    out.push_back(t);
        return out;
    }

    GameObject* object(Id id) const;
    Component* component(Id id) const;

    // --- Random -------------------------------------------------------------------------------
    // Integer in [min, max) (max exclusive), from the engine's seeded generator.
    int RandomRange(int min, int max);
    float RandomRange(float min, float max);
    void seed(uint32_t s) { rng_.seed(s); }

    // --- Services -----------------------------------------------------------------------------
    Log& log() { return *log_; }
    const Log& log() const { return *log_; }
    Settings& settings() { return *settings_; }
    PrefStore& prefs();
    Storage& storage() { return *storage_; }
    // Replaces the storage (the executable opens the data folder's database).
    void set_storage(std::unique_ptr<Storage> s);
    AdService& ads() { return *ads_; }
    AppServices& app() { return *app_; }
    Input& input() { return *input_; }
    const Input& input() const { return *input_; }
    Audio& audio() { return *audio_; }
    Gui& gui() { return *gui_; }
    Http& http();
    void set_http(std::unique_ptr<Http> h);
    // Physics lives above the core; it installs itself on first use.
    Physics* physics() const { return physics_; }
    void set_physics(Physics* p) { physics_ = p; }
    void add_module(EngineModule* m) { modules_.push_back(m); }
    // The installed module of class T, or null. The engine is the one list of its modules, so a
    // module's lookup outlives no static of its own.
    template <class T>
    T* module() const {
        for (EngineModule* m : modules_)
            if (auto* t = dynamic_cast<T*>(m)) return t;
        return nullptr;
    }
    // Keeps a layer's state (the physics world) alive as long as the engine: released, last
    // first, once the scene has been torn down.
    void keep(std::shared_ptr<void> owned) { owned_.push_back(std::move(owned)); }
    void remove_module(EngineModule* m);

    // Trigger dispatch for the physics layer: calls the hook on every live component of `obj`.
    enum class TriggerEvent { Enter, Stay, Exit };
    void dispatch_trigger(GameObject& obj, TriggerEvent e, Collider& other);

    // --- Routines and repeating calls (used by Component) -------------------------------------
    Scheduler& scheduler() { return scheduler_; }
    const Scheduler& scheduler() const { return scheduler_; }

    // Called by GameObject/Component when activity may have changed.
    void refresh_activity(GameObject& obj);
    void component_enabled_changed(Component& c);
    void attach_component(GameObject& obj, Component& c, const TypeInfo& type);

  private:
    friend class GameObject;
    friend class Transform;
    struct ObjectSlot {
        std::unique_ptr<GameObject> obj;
        uint32_t gen = 1;
        // Where it stands in names_; while it waits in unindexed_, `name.pos` is its place there.
        mutable NameIndex::Entry name{};
        mutable bool name_waits = false;
    };
    struct ComponentSlot {
        Component* comp = nullptr;
        uint32_t gen = 1;
    };

    void apply_pending_load();
    void start_scene(const std::vector<GameObject*>& created);
    void run_pending_starts();
    void physics_phase();
    // Caps the steps the accumulator holds at the setting's number.
    void limit_physics_steps();
    void update_phase();
    // Calls `call` on every live, started component of one per-frame call's list.
    template <class Call>
    void walk_pass(int k, Call call);
    void gui_phase();
    void gui_keys();  // the frame's keys to the immediate GUI's controls
    void pump_services(double dt);
    void flush_destroys();

    Id register_object(std::unique_ptr<GameObject> obj);
    void set_activity(GameObject& obj, bool parent_active);
    void component_became_live(Component& c);
    void component_stopped(Component& c);
    void destroy_now(GameObject& obj);
    void destroy_component_now(Component& c);
    void hang(GameObject& o, GameObject* parent);
    void add_root(GameObject& obj);
    void remove_root(GameObject& obj);
    void compact_passes();
    GameObject* find_in(std::string_view path, bool active_only, int* matches) const;
    bool comes_before(const GameObject& a, const GameObject& b) const;
    // A new name waits in unindexed_ until a lookup needs the index: a scene's objects then go
    // in all at once, which is several times faster in a large index, and an object destroyed
    // before any lookup never goes in.
    void index_name(GameObject& obj);
    void unindex_name(GameObject& obj);
    void flush_names() const;
    void rename(GameObject& obj, std::string name);
    void collect(GameObject& o, std::vector<GameObject*>& out) const;

    // Misuse checks of debug builds: the thread that made the engine (every call comes from it),
    // this engine's number (stamped on its handles), and whether a frame is running.
    void assert_owner() const;
    void assert_mine(const GameObject& obj) const;
    std::thread::id thread_ = std::this_thread::get_id();
    uint32_t serial_ = 0;
    bool in_frame_ = false;

    Options options_;
    double time_ = 0, unscaled_time_ = 0, delta_time_ = 0, unscaled_delta_ = 0;
    double fixed_dt_ = 0.02, fixed_accumulator_ = 0;
    bool in_fixed_step_ = false;
    float time_scale_ = 1;
    int64_t frame_count_ = 0;

    std::vector<std::pair<std::string, SceneBuilder>> scenes_;
    std::string scene_name_, pending_scene_;

    std::vector<ObjectSlot> object_slots_;
    std::vector<uint32_t> free_objects_;
    // Every object by its name, from creation to removal, for the lookups by name and path.
    mutable NameIndex names_;
    mutable std::vector<GameObject*> unindexed_;  // live objects not yet in names_, with holes
    mutable size_t unindexed_holes_ = 0;
    mutable std::vector<NameIndex::Entry> name_entries_;  // flush_names()'s, for its next call
    std::vector<ComponentSlot> component_slots_;
    std::vector<uint32_t> free_components_;
    // Root objects in scene order; a removed root leaves a hole, closed when the list is next
    // read, so removing one costs the same however many there are.
    mutable std::vector<GameObject*> roots_;
    mutable size_t root_holes_ = 0;
    // One list per per-frame call (FixedUpdate, Update, LateUpdate, OnGUI) of the components
    // whose type implements it, in creation order. Destroyed entries are nulled and compacted at
    // the end of a frame, so the phases can walk them by index while they grow.
    static constexpr int kPasses = 4;
    std::vector<Component*> passes_[kPasses];
    size_t pass_holes_ = 0;
    std::vector<Component*> pending_starts_;
    std::vector<Id> pending_destroy_;  // by id: one may be destroyed at once meanwhile
    std::vector<Id> pending_destroy_components_;
    int building_ = 0;  // > 0 while a scene or a copy is being built: nothing activates yet

    Scheduler scheduler_;

    std::vector<std::shared_ptr<void>> owned_;
    std::mt19937 rng_;

    std::unique_ptr<Log> log_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Storage> storage_;
    std::unique_ptr<AdService> ads_;
    std::unique_ptr<AppServices> app_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Gui> gui_;
    std::unique_ptr<Http> http_;
    Physics* physics_ = nullptr;
    std::vector<EngineModule*> modules_;
    Engine* previous_ = nullptr;
};

// Shorthands for game code: the current engine and its services.
inline Engine& engine() {
    return Engine::current();
}
inline Log& debug_log() {
    return engine().log();
}
void log(std::string_view line);

}  // namespace platform
