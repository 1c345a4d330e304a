#include "platform/core/engine.h"

#include "platform/core/block_pool.h"
#include "platform/core/fields.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/gui/gui.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/audio.h"
#include "platform/services/http.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"

namespace platform {

namespace {
Engine* g_current = nullptr;
uint32_t g_engines_made = 0;
// The per-frame calls' lists, by the LifecycleCall bit each stands for.
constexpr int kPassFixedUpdate = 0, kPassUpdate = 1, kPassLateUpdate = 2, kPassOnGUI = 3;
constexpr uint8_t kPassBits[] = {kCallFixedUpdate, kCallUpdate, kCallLateUpdate, kCallOnGUI};

}  // namespace

GameObject* resolve_object(Id id) {
    return g_current ? g_current->object(id) : nullptr;
}
Component* resolve_component(Id id) {
    return g_current ? g_current->component(id) : nullptr;
}
namespace {
constexpr double kNoClock = 0.0;
}  // namespace
const double* detail::routine_time = &kNoClock;

void log(std::string_view line) {
    engine().log().write(line);
}

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

Engine::Engine() : Engine(Options{}) {}

Engine::Engine(Options options)
    : options_(options),
      fixed_dt_(options.fixed_delta_time),
      rng_(options.random_seed),
      log_(std::make_unique<Log>()),
      settings_(std::make_unique<Settings>()),
      storage_(MakeMemoryStorage()),
      input_(std::make_unique<Input>()),
      audio_(std::make_unique<Audio>()),
      gui_(std::make_unique<Gui>()) {
    previous_ = g_current;
    g_current = this;
    detail::routine_time = &time_;
    serial_ = ++g_engines_made;
    log_->set_clock([this] { return time_; });
    ads_ = std::make_unique<AdService>(storage_->consent(), *settings_, log_.get());
    app_ = std::make_unique<AppServices>(*settings_, *log_);
    install_prefs(&storage_->prefs());
    // Index 0 of every table is never used, so a zero id is always empty.
    object_slots_.emplace_back();
    component_slots_.emplace_back();
}

Engine::~Engine() {
    unload_scene();
    modules_.clear();
    physics_ = nullptr;
    while (!owned_.empty())
        owned_.pop_back();
    // Frames still held by the tables (none after unload) are released with them.
    install_prefs(nullptr);
    g_current = previous_;
    detail::routine_time = previous_ ? &previous_->time_ : &kNoClock;
}

Engine& Engine::current() {
    assert(g_current && "no engine is running");
    return *g_current;
}

bool Engine::has_current() {
    return g_current != nullptr;
}

PrefStore& Engine::prefs() {
    return storage_->prefs();
}

void Engine::set_storage(std::unique_ptr<Storage> s) {
    storage_ = std::move(s);
    ads_ = std::make_unique<AdService>(storage_->consent(), *settings_, log_.get());
    install_prefs(&storage_->prefs());
}

void Engine::remove_module(EngineModule* m) {
    modules_.erase(std::remove(modules_.begin(), modules_.end(), m), modules_.end());
}

// ---------------------------------------------------------------------------------------------
// Frame loop
// ---------------------------------------------------------------------------------------------

// By index to the end captured now: components created during the walk wait for the next one,
// and those destroyed meanwhile have left a hole.
// Runs of one type go to that type's walker; `call` serves types without one.
template <class Call>
void Engine::walk_pass(int k, Call call) {
    const std::vector<Component*>& pass = passes_[k];
    const size_t n = pass.size();
    for (size_t i = 0; i < n;) {
        Component* c = pass[i];
        if (!c) {
            ++i;
        } else if (PassWalker walk = c->type_->walkers[k]) {
            i = walk(pass, i, n);
        } else {
            if (c->live_ && c->started_) call(*c);
            ++i;
        }
    }
}

void Engine::assert_owner() const {
    assert(std::this_thread::get_id() == thread_ && "the engine is used from a thread not its own");
}

void Engine::assert_mine([[maybe_unused]] const GameObject& obj) const {
    assert(&obj.engine_ == this && "an object of another engine");
}

void Engine::frame(double dt) {
    assert_owner();
    assert(!in_frame_ && "Engine::frame called from inside a frame");
    in_frame_ = true;
    ++frame_count_;
    input_->BeginFrame(dt);
    // 1. Scene load requested during the previous frame.
    apply_pending_load();
    // 2. Clock.
    unscaled_delta_ = dt;
    delta_time_ = dt * time_scale_;
    time_ += delta_time_;
    unscaled_time_ += dt;
    // 3. Physics.
    physics_phase();
    // 4. Start, Update, LateUpdate.
    update_phase();
    for (EngineModule* m : modules_)
        m->frame_update(delta_time_, dt);
    // 5. Services.
    pump_services(dt);
    // 6. Routines, then repeating calls.
    scheduler_.resume_routines(time_);
    scheduler_.fire_invokes(time_);
    // 7. GUI.
    gui_phase();
    // 8. Deferred destroys.
    flush_destroys();
    in_frame_ = false;
}

void Engine::physics_phase() {
    fixed_accumulator_ += delta_time_;
    if (!(fixed_accumulator_ < 2 * fixed_dt_)) limit_physics_steps();
    while (fixed_accumulator_ + 1e-9 >= fixed_dt_) {
        fixed_accumulator_ -= fixed_dt_;
        run_pending_starts();
        in_fixed_step_ = true;
        walk_pass(kPassFixedUpdate, [](Component& c) { c.FixedUpdate(); });
        for (EngineModule* m : modules_)
            m->physics_step(fixed_dt_);
        in_fixed_step_ = false;
    }
}

// A huge frame (a stall, a debugger stop, a scenario's long step) runs at most the set number of
// steps; the rest of its time is dropped, so one frame never costs seconds of physics.
void Engine::limit_physics_steps() {
    if (std::isnan(fixed_accumulator_)) {
        fixed_accumulator_ = 0;
        return;
    }
    const int cap = std::max(1, settings_->GetInt("physics.max_steps_per_frame", 10));
    const double most = cap * fixed_dt_;
    if (fixed_accumulator_ + 1e-9 >= most + fixed_dt_) fixed_accumulator_ = most;
}

void Engine::update_phase() {
    run_pending_starts();
    walk_pass(kPassUpdate, [](Component& c) { c.Update(); });
    walk_pass(kPassLateUpdate, [](Component& c) { c.LateUpdate(); });
}

void Engine::run_pending_starts() {
    // Start may activate more components; they start in the same pass.
    for (size_t i = 0; i < pending_starts_.size(); ++i) {
        Component* c = pending_starts_[i];
        if (!c) continue;
        c->start_queued_ = false;
        if (c->live_ && !c->started_) {
            c->started_ = true;
            c->Start();
        }
    }
    pending_starts_.clear();
}

void Engine::gui_keys() {
    // The immediate GUI's controls by keyboard and pad (the scenes that draw them have no
    // canvas buttons to share the keys with): Tab, Up and Down move the focus, Left and Right
    // too, or move a focused slider a tenth of its way; Return (or A) presses.
    const Input& in = *input_;
    auto down = [&](std::initializer_list<KeyCode> keys) {
        for (KeyCode k : keys)
            if (in.GetKeyDown(k)) return true;
        return false;
    };
    const bool shift = in.GetKey(KeyCode::LeftShift) || in.GetKey(KeyCode::RightShift);
    int step = 0;
    float nudge = 0;
    const bool left = down({KeyCode::LeftArrow, KeyCode::DPadLeft});
    const bool right = down({KeyCode::RightArrow, KeyCode::DPadRight});
    if (in.GetKeyDown(KeyCode::Tab))
        step = shift ? -1 : 1;
    else if (down({KeyCode::DownArrow, KeyCode::DPadDown}))
        step = 1;
    else if (down({KeyCode::UpArrow, KeyCode::DPadUp}))
        step = -1;
    else if ((left || right) && gui_->slider_focused())
        nudge = right ? 0.1f : -0.1f;
    else if (left || right)
        step = right ? 1 : -1;
    const bool press = down({KeyCode::Return, KeyCode::GamepadA});
    if (step != 0 || press || nudge != 0) gui_->Keys(step, press, nudge);
}

void Engine::gui_phase() {
    // The frame's first tap is the immediate GUI's click; the UI's buttons get it when no GUI
    // button takes it.
    if (!input_->taps().empty()) gui_->ClickAt(input_->taps().front());
    gui_keys();
    for (EngineModule* m : modules_)
        m->gui_begin();
    gui_->BeginPass();
    walk_pass(kPassOnGUI, [](Component& c) { c.OnGUI(); });
    gui_->EndPass();
    for (EngineModule* m : modules_)
        m->gui_end();
}

void Engine::dispatch_trigger(GameObject& obj, TriggerEvent e, Collider& other) {
    if (!obj.active_in_hierarchy_) return;
    // The components as they are now (a call may add or remove some); on the stack for the
    // usual few, as this runs for every event of every step.
    constexpr size_t kFew = 8;
    Id few[kFew];
    std::vector<Id> many;
    const size_t count = obj.components_.size();
    Id* ids = few;
    if (count > kFew) {
        many.resize(count);
        ids = many.data();
    }
    for (size_t i = 0; i < count; ++i)
        ids[i] = obj.components_[i]->id();
    for (size_t i = 0; i < count; ++i) {
        Id id = ids[i];
        Component* c = component(id);
        if (!c || !c->live_) continue;
        if (!c->started_) {
            c->started_ = true;
            c->Start();
            if (!c->live_) continue;
        }
        switch (e) {
            case TriggerEvent::Enter:
                c->OnTriggerEnter(other);
                break;
            case TriggerEvent::Stay:
                c->OnTriggerStay(other);
                break;
            case TriggerEvent::Exit:
                c->OnTriggerExit(other);
                break;
        }
        if (!obj.active_in_hierarchy_) break;  // switched itself off: no more events
    }
}

// ---------------------------------------------------------------------------------------------
// Scenes
// ---------------------------------------------------------------------------------------------

void Engine::register_scene(std::string name, SceneBuilder builder) {
    for (auto& [n, b] : scenes_) {
        if (n == name) {
            b = std::move(builder);
            return;
        }
    }
    scenes_.emplace_back(std::move(name), std::move(builder));
}

bool Engine::has_scene(std::string_view name) const {
    return std::any_of(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
}

std::vector<std::string> Engine::scene_names() const {
    std::vector<std::string> out;
    for (auto& s : scenes_)
        out.push_back(s.first);
    return out;
}

void Engine::LoadScene(std::string_view name) {
    assert_owner();
    if (!has_scene(name)) {
        log_->write("Scene '" + std::string(name) + "' couldn't be loaded: it is not registered");
        return;
    }
    pending_scene_ = std::string(name);
}

void Engine::apply_pending_load() {
    if (pending_scene_.empty()) return;
    std::string name = std::exchange(pending_scene_, {});
    std::string err = load_scene_now(name);
    if (!err.empty()) log_->write(err);
    // A scene load is a frame the player waits through anyway: the storage tidies its file here.
    storage_->Idle();
}

std::string Engine::load_scene_now(std::string_view name, bool start) {
    assert_owner();
    auto it =
        std::find_if(scenes_.begin(), scenes_.end(), [&](auto& s) { return s.first == name; });
    if (it == scenes_.end()) return "Scene '" + std::string(name) + "' is not registered";
    SceneBuilder builder = it->second;
    unload_scene();
    scene_name_ = std::string(name);
    ++building_;
    std::string err = builder(*this);
    --building_;
    if (!err.empty()) {
        // Nothing starts half-loaded.
        unload_scene();
        return err;
    }
    if (start) {
        auto created = roots();
        start_scene(created);
    }
    return {};
}

void Engine::start_scene(const std::vector<GameObject*>& roots) {
    // Every created (and enabled) call first, in scene order, then every Start.
    for (GameObject* root : roots)
        set_activity(*root, true);
    run_pending_starts();
}

void Engine::unload_scene() {
    for (EngineModule* m : modules_)
        m->scene_unloading();
    auto roots = this->roots();
    for (GameObject* root : roots)
        destroy_now(*root);
    roots_.clear();
    root_holes_ = 0;
    for (auto& pass : passes_)
        pass.clear();
    pass_holes_ = 0;
    pending_starts_.clear();
    pending_destroy_.clear();
    pending_destroy_components_.clear();
    scheduler_.clear();
    scene_name_.clear();
}

// ---------------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------------

Id Engine::register_object(std::unique_ptr<GameObject> obj) {
    uint32_t index;
    if (!free_objects_.empty()) {
        index = free_objects_.back();
        free_objects_.pop_back();
    } else {
        index = static_cast<uint32_t>(object_slots_.size());
        object_slots_.emplace_back();
    }
    ObjectSlot& s = object_slots_[index];
    Id id{index, s.gen};
#ifndef NDEBUG
    id.engine = serial_;
#endif
    obj->id_ = id;
    s.obj = std::move(obj);
    return id;
}

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    assert_owner();
    if (parent) assert_mine(*parent);
    Id id = register_object(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& o = *object_slots_[id.index].obj;
    index_name(o);
    hang(o, parent);
    if (!building_) refresh_activity(o);
    return o;
}

// Last among the parent's children, or among the roots; activity is the caller's to refresh.
void Engine::hang(GameObject& o, GameObject* parent) {
    if (parent) {
        o.transform_.parent_ = &parent->transform_;
        parent->transform_.children_.push_back(&o.transform_);
    } else {
        add_root(o);
    }
}

void Engine::add_root(GameObject& obj) {
    obj.root_pos_ = static_cast<uint32_t>(roots_.size());
    roots_.push_back(&obj);
}

void Engine::remove_root(GameObject& obj) {
    uint32_t pos = obj.root_pos_;
    if (pos < roots_.size() && roots_[pos] == &obj) {
        roots_[pos] = nullptr;
        ++root_holes_;
    }
}

const std::vector<GameObject*>& Engine::roots() const {
    if (root_holes_ > 0) {
        size_t kept = 0;
        for (GameObject* r : roots_) {
            if (!r) continue;
            r->root_pos_ = static_cast<uint32_t>(kept);
            roots_[kept++] = r;
        }
        roots_.resize(kept);
        root_holes_ = 0;
    }
    return roots_;
}

GameObject* Engine::object(Id id) const {
#ifndef NDEBUG
    assert((id.engine == 0 || id.engine == serial_) && "a handle of another engine");
#endif
    if (id.index == 0 || id.index >= object_slots_.size()) return nullptr;
    const ObjectSlot& s = object_slots_[id.index];
    if (s.gen != id.gen || !s.obj || s.obj->destroyed_) return nullptr;
    return s.obj.get();
}

Component* Engine::component(Id id) const {
#ifndef NDEBUG
    assert((id.engine == 0 || id.engine == serial_) && "a handle of another engine");
#endif
    if (id.index == 0 || id.index >= component_slots_.size()) return nullptr;
    const ComponentSlot& s = component_slots_[id.index];
    if (s.gen != id.gen) return nullptr;
    return s.comp;
}

void Engine::attach_component(GameObject& obj, Component& c, const TypeInfo& type) {
    c.type_ = &type;
    c.calls_ = type.calls;
    uint32_t index;
    if (!free_components_.empty()) {
        index = free_components_.back();
        free_components_.pop_back();
    } else {
        index = static_cast<uint32_t>(component_slots_.size());
        component_slots_.emplace_back();
    }
    ComponentSlot& s = component_slots_[index];
    s.comp = &c;
    c.id_ = {index, s.gen};
#ifndef NDEBUG
    c.id_.engine = serial_;
#endif
    for (int k = 0; k < kPasses; ++k) {
        if (!(c.calls_ & kPassBits[k])) continue;
        c.pass_pos_[k] = static_cast<uint32_t>(passes_[k].size());
        passes_[k].push_back(&c);
    }
    if (obj.active_in_hierarchy_) {
        c.awoken_ = true;
        c.Awake();
        if (c.enabled_ && obj.active_in_hierarchy_ && !c.live_) component_became_live(c);
    }
}

void Engine::refresh_activity(GameObject& obj) {
    if (building_) return;  // the whole scene or copy comes to life when it is complete
    Transform* p = obj.transform_.parent();
    set_activity(obj, p ? p->gameObject().active_in_hierarchy_ : true);
}

void Engine::set_activity(GameObject& o, bool parent_active) {
    bool now = parent_active && o.active_self_ && !o.destroyed_;
    if (now == o.active_in_hierarchy_) return;
    o.active_in_hierarchy_ = now;
    // By index to the captured end: Awake may add components (attach handles those).
    size_t n = o.components_.size();
    for (size_t i = 0; i < n && i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (now) {
            if (!c.awoken_) {
                c.awoken_ = true;
                c.Awake();
            }
            if (c.enabled_ && !c.live_ && o.active_in_hierarchy_) component_became_live(c);
        } else if (c.live_) {
            component_stopped(c);
        }
        if (o.active_in_hierarchy_ != now) return;  // a call switched it back
    }
    auto kids = o.transform_.children();
    for (Transform* k : kids)
        set_activity(k->gameObject(), o.active_in_hierarchy_);
}

void Engine::component_enabled_changed(Component& c) {
    bool should = c.enabled_ && c.object_->active_in_hierarchy_;
    if (should && !c.live_) {
        if (!c.awoken_) {
            c.awoken_ = true;
            c.Awake();
        }
        component_became_live(c);
    } else if (!should && c.live_) {
        component_stopped(c);
    }
}

void Engine::component_became_live(Component& c) {
    c.live_ = true;
    c.OnEnable();
    if (!c.started_ && !c.start_queued_) {
        c.start_queued_ = true;
        c.start_pos_ = static_cast<uint32_t>(pending_starts_.size());
        pending_starts_.push_back(&c);
    }
}

void Engine::component_stopped(Component& c) {
    c.live_ = false;
    // Routines and repeating calls end with the object's activity, not with the enabled flag.
    if (!c.object_->active_in_hierarchy_) {
        c.StopAllCoroutines();
        c.CancelInvoke();
    }
    c.OnDisable();
}

std::vector<GameObject*> Engine::all_objects() const {
    std::vector<GameObject*> out;
    out.reserve(object_slots_.size() - 1 - free_objects_.size());
    for (GameObject* r : roots())
        collect(*r, out);
    return out;
}

void Engine::collect(GameObject& o, std::vector<GameObject*>& out) const {
    if (o.destroyed_) return;
    out.push_back(&o);
    for (Transform* c : o.transform_.children())
        collect(c->gameObject(), out);
}

namespace {
// Visits the live objects under `o` (itself first) in the order of all_objects() until `visit`
// returns true; with `active_only`, inactive objects are not visited (what is under them is).
// Returns whether a visit said stop.
template <class F>
bool walk(GameObject& o, bool active_only, F& visit) {
    if (o.destroyed()) return false;
    if ((!active_only || o.activeInHierarchy()) && visit(o)) return true;
    for (Transform* c : o.transform().children())
        if (walk(c->gameObject(), active_only, visit)) return true;
    return false;
}

// Whether a walk over the scene (as above) visits `o`: neither it nor an ancestor is marked
// destroyed (a walk does not go below such an object), and it is active if that is asked.
bool visited(const GameObject& o, bool active_only) {
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (t->gameObject().destroyed()) return false;
    return !active_only || o.activeInHierarchy();
}
}  // namespace

void Engine::index_name(GameObject& o) {
    ObjectSlot& s = object_slots_[o.id_.index];
    s.name_waits = true;
    s.name.pos = static_cast<uint32_t>(unindexed_.size());
    unindexed_.push_back(&o);
}

void Engine::flush_names() const {
    if (unindexed_.empty()) return;
    if (unindexed_holes_) {
        std::erase(unindexed_, nullptr);
        unindexed_holes_ = 0;
    }
    names_.add_all(unindexed_, name_entries_);
    for (size_t i = 0; i < unindexed_.size(); ++i) {
        const ObjectSlot& s = object_slots_[unindexed_[i]->id_.index];
        s.name = name_entries_[i];
        s.name_waits = false;
    }
    unindexed_.clear();
}

void Engine::unindex_name(GameObject& o) {
    ObjectSlot& s = object_slots_[o.id_.index];
    if (s.name_waits) {
        // Never looked up: it leaves a hole in the waiting list. Moving the last one into its
        // place would touch a second object, far off in memory when many go in random order;
        // the holes go at the next flush, or once they are half the list.
        unindexed_[s.name.pos] = nullptr;
        ++unindexed_holes_;
        s.name_waits = false;
        while (!unindexed_.empty() && !unindexed_.back()) {
            unindexed_.pop_back();
            --unindexed_holes_;
        }
        if (unindexed_holes_ > 64 && unindexed_holes_ * 2 > unindexed_.size()) {
            size_t to = 0;
            for (GameObject* w : unindexed_) {
                if (!w) continue;
                object_slots_[w->id_.index].name.pos = static_cast<uint32_t>(to);
                unindexed_[to++] = w;
            }
            unindexed_.resize(to);
            unindexed_holes_ = 0;
        }
        return;
    }
    const NameIndex::Entry entry = s.name;
    if (GameObject* moved = names_.remove(o, entry)) object_slots_[moved->id_.index].name = entry;
}

void Engine::rename(GameObject& o, std::string name) {
    unindex_name(o);
    o.name_ = std::move(name);
    index_name(o);
}

// Scene order (that of all_objects()): an ancestor comes first; otherwise the places of the two
// lines where they part (among the roots, or among one parent's children) decide.
bool Engine::comes_before(const GameObject& a, const GameObject& b) const {
    auto depth = [](const Transform* t) {
        int d = 0;
        for (; t->parent_; t = t->parent_)
            ++d;
        return d;
    };
    const Transform* x = &a.transform_;
    const Transform* y = &b.transform_;
    int dx = depth(x), dy = depth(y);
    for (; dx > dy; --dx)
        if ((x = x->parent_) == y) return false;  // b is above a
    for (; dy > dx; --dy)
        if ((y = y->parent_) == x) return true;  // a is above b
    if (x == y) return false;
    while (x->parent_ != y->parent_) {
        x = x->parent_;
        y = y->parent_;
    }
    if (!x->parent_) return x->owner_.root_pos_ < y->owner_.root_pos_;
    for (const Transform* c : x->parent_->children_) {
        if (c == x) return true;
        if (c == y) return false;
    }
    return false;
}

// The objects that bear the first name of the path come from the index; of those a walk over the
// scene would visit, the first in scene order that leads to a target wins.
GameObject* Engine::find_in(std::string_view path, bool active_only, int* matches) const {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (matches) *matches = 0;
    flush_names();
    const NameIndex::Bearers bearers = names_.find(head);
    if (!bearers.first) return nullptr;
    GameObject* found = nullptr;
    const GameObject* found_under = nullptr;  // the object bearing the first name
    int count = 0;
    auto consider = [&](GameObject& o) {
        if (!visited(o, active_only)) return;
        ++count;
        GameObject* target = &o;
        if (!rest.empty()) {
            Transform* t = o.transform().Find(rest);
            target = t ? &t->gameObject() : nullptr;
            if (target && active_only && !target->activeInHierarchy()) target = nullptr;
        }
        if (target && (!found || comes_before(o, *found_under))) {
            found = target;
            found_under = &o;
        }
    };
    consider(*bearers.first);
    if (bearers.more)
        for (GameObject* o : *bearers.more)
            consider(*o);
    if (matches) *matches = count;
    return found;
}

GameObject* Engine::Find(std::string_view path) const {
    return find_in(path, true, nullptr);
}

GameObject* Engine::FindAny(std::string_view path, int* matches) const {
    return find_in(path, false, matches);
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    GameObject* found = nullptr;
    auto visit = [&](GameObject& o) {
        if (o.tag() == tag) found = &o;
        return found != nullptr;
    };
    for (GameObject* r : roots())
        if (walk(*r, true, visit)) break;
    return found;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    auto visit = [&](GameObject& o) {
        if (o.tag() == tag) out.push_back(&o);
        return false;
    };
    for (GameObject* r : roots())
        walk(*r, true, visit);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Copying a template
// ---------------------------------------------------------------------------------------------

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent) {
    assert_owner();
    assert_mine(original);
    std::unordered_map<uint64_t, Id> map;  // old id (objects and components) -> new id
    auto key = [](Id id, bool comp) {
        return (static_cast<uint64_t>(id.index) << 33) | (static_cast<uint64_t>(id.gen) << 1) |
               (comp ? 1u : 0u);
    };
    std::vector<Component*> copies;
    ++building_;
    // Phase 1: the objects and their components, not yet active.
    std::function<GameObject*(const GameObject&, GameObject*, bool)> copy_tree =
        [&](const GameObject& src, GameObject* dst_parent, bool root) -> GameObject* {
        GameObject& dst = CreateObject(root ? src.name() + "(Clone)" : src.name(), dst_parent);
        dst.tag_ = src.tag_;
        dst.active_self_ = src.active_self_;
        dst.transform_.set_localPosition(src.transform_.localPosition());
        dst.transform_.set_localRotation(src.transform_.localRotation());
        dst.transform_.set_localScale(src.transform_.localScale());
        map[key(src.id(), false)] = dst.id();
        for (auto& c : src.components_) {
            const TypeInfo& t = c->type();
            if (!t.clone) {
                log_->write("Instantiate: " + t.name + " on " + src.name() + " cannot be copied");
                continue;
            }
            Component* copy = dst.attach(t.clone(*c), t);
            copy->enabled_ = c->enabled_;
            map[key(c->id(), true)] = copy->id();
            copies.push_back(copy);
        }
        for (Transform* child : src.transform_.children())
            if (!child->gameObject().destroyed_) copy_tree(child->gameObject(), &dst, false);
        return &dst;
    };
    // Built apart and hung under `parent` only when whole: a parent inside the original would
    // otherwise be walked into while the copy grows beneath it, and the copy copied again.
    GameObject* root = copy_tree(original, nullptr, true);
    if (parent) {
        remove_root(*root);
        hang(*root, parent);
        root->transform_.moved();
    } else {
        // A root copy keeps the original's world pose.
        root->transform_.set_position(original.transform_.position());
        root->transform_.set_rotation(original.transform_.rotation());
    }
    --building_;
    // Phase 2: references into the template now point into the copy.
    RefRemapper remap([&](Id id, bool comp) {
        auto it = map.find(key(id, comp));
        return it == map.end() ? id : it->second;
    });
    for (Component* c : copies)
        if (c->type().remap) c->type().remap(*c, remap);
    // Phase 3: bring it to life.
    if (!building_) refresh_activity(*root);
    return root;
}

GameObject* Engine::Instantiate(const GameObject& original, Vector3 position, Quaternion rotation) {
    ++building_;
    GameObject* root = Instantiate(original, nullptr);
    --building_;
    root->transform_.set_position(position);
    root->transform_.set_rotation(rotation);
    if (!building_) refresh_activity(*root);
    return root;
}

// ---------------------------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------------------------

void Engine::Destroy(GameObject* obj) {
    assert_owner();
    if (!obj || obj->destroyed_) return;
    assert_mine(*obj);
    pending_destroy_.push_back(obj->id());
    // Lookups skip it (and its descendants) from now on.
    std::function<void(GameObject&)> mark = [&](GameObject& o) {
        o.destroyed_ = true;
        for (Transform* c : o.transform_.children())
            mark(c->gameObject());
    };
    mark(*obj);
}

void Engine::Destroy(Component* c) {
    if (c) pending_destroy_components_.push_back(c->id());
}

void Engine::DestroyImmediate(GameObject* obj) {
    assert_owner();
    if (!obj) return;
    assert_mine(*obj);
    destroy_now(*obj);
}

void Engine::flush_destroys() {
    // Destroying may queue more destroys; walk by index.
    for (size_t i = 0; i < pending_destroy_components_.size(); ++i) {
        // It may have gone with its object already.
        if (Component* c = component(pending_destroy_components_[i])) destroy_component_now(*c);
    }
    pending_destroy_components_.clear();
    for (size_t i = 0; i < pending_destroy_.size(); ++i) {
        // It may have gone already, with an ancestor or destroyed at once: then its slot has
        // moved on (and the object must not be read).
        Id id = pending_destroy_[i];
        ObjectSlot& s = object_slots_[id.index];
        if (s.gen == id.gen && s.obj) destroy_now(*s.obj);
    }
    pending_destroy_.clear();
    // Holes cost the walks a test each; closing them costs a pass over the lists, so that waits
    // until they are a fair share.
    if (pass_holes_ > 0) {
        size_t entries = 0;
        for (auto& pass : passes_)
            entries += pass.size();
        if (pass_holes_ * 8 >= entries) compact_passes();
    }
}

void Engine::compact_passes() {
    for (int k = 0; k < kPasses; ++k) {
        auto& pass = passes_[k];
        size_t kept = 0;
        for (Component* c : pass) {
            if (!c) continue;
            c->pass_pos_[k] = static_cast<uint32_t>(kept);
            pass[kept++] = c;
        }
        pass.resize(kept);
    }
    pass_holes_ = 0;
}

void Engine::destroy_component_now(Component& c) {
    GameObject& o = *c.object_;
    if (c.live_) {
        c.live_ = false;
        c.OnDisable();
    }
    c.StopAllCoroutines();
    c.CancelInvoke();
    c.OnDestroy();
    for (int k = 0; k < kPasses; ++k) {
        if (!(c.calls_ & kPassBits[k])) continue;
        auto& pass = passes_[k];
        uint32_t pos = c.pass_pos_[k];
        if (pos < pass.size() && pass[pos] == &c) {
            pass[pos] = nullptr;
            ++pass_holes_;
        }
    }
    if (c.start_queued_ && c.start_pos_ < pending_starts_.size() &&
        pending_starts_[c.start_pos_] == &c)
        pending_starts_[c.start_pos_] = nullptr;
    ComponentSlot& s = component_slots_[c.id_.index];
    s.comp = nullptr;
    ++s.gen;
    free_components_.push_back(c.id_.index);
    // Objects are torn down from their last component: look from the back.
    auto& comps = o.components_;
    auto owned = std::find_if(comps.rbegin(), comps.rend(), [&](auto& p) { return p.get() == &c; });
    if (owned != comps.rend()) comps.erase(std::next(owned).base());
}

void Engine::destroy_now(GameObject& o) {
    // A destroy call may destroy at once what is already going: its own object, an ancestor,
    // or a sibling still to come. What is going goes once; what went is not read again.
    if (o.going_) return;
    o.going_ = true;
    o.destroyed_ = true;
    // Children first, so a parent's components outlive its children's OnDestroy.
    std::vector<Id> kids;
    kids.reserve(o.transform_.children_.size());
    for (const Transform* k : o.transform_.children_)
        kids.push_back(k->owner_.id_);
    for (Id k : kids) {
        // By slot, not object(): a child marked by Destroy is still there to destroy.
        const ObjectSlot& slot = object_slots_[k.index];
        if (slot.gen == k.gen && slot.obj) destroy_now(*slot.obj);
    }
    while (!o.components_.empty())
        destroy_component_now(*o.components_.back());
    if (Transform* p = o.transform_.parent_) {
        p->children_.remove(&o.transform_);
    } else {
        remove_root(o);
    }
    unindex_name(o);
    uint32_t idx = o.id_.index;
    ObjectSlot& s = object_slots_[idx];
    ++s.gen;
    free_objects_.push_back(idx);
    s.obj.reset();
}

// ---------------------------------------------------------------------------------------------
// Random
// ---------------------------------------------------------------------------------------------

int Engine::RandomRange(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(rng_);
}

float Engine::RandomRange(float min, float max) {
    if (max <= min) return min;
    std::uniform_real_distribution<float> d(min, max);
    return d(rng_);
}

}  // namespace platform
