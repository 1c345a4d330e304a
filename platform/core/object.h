#pragma once
// Scene objects, their transforms and their components.

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/core/handle.h"
#include "platform/core/routine.h"
#include "platform/core/value.h"
#include "platform/math/math.h"

namespace platform {

class Engine;
class Transform;
class Collider;
struct TypeInfo;

// ---------------------------------------------------------------------------------------------
// Transform: position, rotation and scale relative to the parent, and the hierarchy.
// ---------------------------------------------------------------------------------------------

// A transform's children, in order. Taking out any child is constant time (amortised): each
// child knows its place, and a child taken out leaves a hole that walks skip; the holes go, and
// the places are written afresh, once they outnumber the children. So destroying or re-parenting
// many children of one parent, in any order, is linear in their count.
class ChildList {
  public:
    // Walks the children in order, over the holes.
    class const_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = Transform*;
        using difference_type = std::ptrdiff_t;
        using pointer = Transform* const*;
        using reference = Transform* const&;
        const_iterator() = default;
        reference operator*() const { return *at_; }
        const_iterator& operator++() {
            do
                ++at_;
            while (at_ != end_ && !*at_);
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        // The first place is never a hole, so this stops there at the latest.
        const_iterator& operator--() {
            do
                --at_;
            while (!*at_);
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --*this;
            return was;
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

      private:
        friend class ChildList;
        const_iterator(pointer at, pointer end) : at_(at), end_(end) {}
        pointer at_ = nullptr, end_ = nullptr;
    };
    using value_type = Transform*;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    const_iterator begin() const { return {items_.data() + head_, items_.data() + items_.size()}; }
    const_iterator end() const {
        return {items_.data() + items_.size(), items_.data() + items_.size()};
    }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
    size_t size() const { return items_.size() - head_ - holes_; }
    bool empty() const { return size() == 0; }
    // The i-th child. With holes in the list the holes go first, so a run of reads by index
    // after a run of removals pays for one pass.
    Transform* operator[](size_t i) const {
        if (holes_) compact();
        return items_[head_ + i];
    }

  private:
    friend class Transform;
    friend class Engine;
    void push_back(Transform* t);
    void remove(Transform* t);
    // Moves the children to the front, over the holes, and writes their places afresh.
    void compact() const;

    // The children in order, with holes (null) between; the first place (head_) and the last
    // are never holes.
    mutable std::vector<Transform*, ObjectPoolAllocator<Transform*>> items_;
    mutable size_t head_ = 0;   // the places before it have been taken out
    mutable size_t holes_ = 0;  // holes after head_
};

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    Vector3 localPosition() const { return local_position_; }
    void set_localPosition(Vector3 p) {
        local_position_ = p;
        moved();
    }
    Quaternion localRotation() const { return local_rotation_; }
    void set_localRotation(Quaternion q) {
        local_rotation_ = q;
        moved();
    }
    Vector3 localScale() const { return local_scale_; }
    void set_localScale(Vector3 s) {
        local_scale_ = s;
        moved();
    }
    Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
    void set_localEulerAngles(Vector3 e) {
        local_rotation_ = Quaternion::Euler(e);
        moved();
    }

    // World space.
    Vector3 position() const;
    void set_position(Vector3 p);
    Quaternion rotation() const;
    void set_rotation(Quaternion q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
    // Product of the scales up the hierarchy (rotation ignored).
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const {
        return Quaternion::Inverse(rotation()) * world;
    }

    // Rotates by Euler angles in degrees, in local space unless `world` is set.
    void Rotate(Vector3 euler, bool world = false);
    void Translate(Vector3 delta, bool world = false);
    void LookAt(Vector3 world_point, Vector3 up = Vector3::up());

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Keeps the world pose unless `world_position_stays` is false. Refuses a cycle.
    void SetParent(Transform* parent, bool world_position_stays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const { return children_[static_cast<size_t>(i)]; }
    using Children = ChildList;
    const Children& children() const { return children_; }
    // A child by name, or a path of child names "a/b/c"; inactive children count. The first
    // child of that name in child order. Among many children, found through the engine's names,
    // so one lookup does not grow with the count of siblings.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;
    // "Root/Child/Name".
    std::string path() const;

    // Changes whenever the world pose of this transform may have changed: a local value of it or
    // of an ancestor was set, or it was moved in the hierarchy. Equal stamps mean the same world
    // position, rotation and scale.
    // Kept like the world values, so a deep object does not walk its parents on every read.
    uint64_t world_stamp() const {
        if (!parent_) return changed_;
        if (!(kept_ & kWorldStamp)) {
            const uint64_t up = parent_->world_stamp();
            world_stamp_ = up > changed_ ? up : changed_;
            kept(kWorldStamp);
        }
        return world_stamp_;
    }

  private:
    friend class Engine;
    friend class ChildList;
    // The child of this one named `name` that comes first, or null.
    Transform* child_named(std::string_view name) const;
    // World values are kept once worked out (by the same arithmetic as without keeping them, so
    // they are exactly the same) until this transform or an ancestor changes.
    enum : uint8_t { kWorldPosition = 1, kWorldRotation = 2, kLossyScale = 4, kWorldStamp = 8 };
    // A local value changed: the kept world values of this transform and its descendants go.
    void moved() {
        changed_ = ++change_count_;
        if (kept_below_) forget_world();
    }
    // One count for every transform, so a move anywhere up the chain gives a stamp higher than
    // any seen before.
    static inline uint64_t change_count_ = 0;
    void forget_world();
    void kept(uint8_t what) const;

    GameObject& owner_;
    Vector3 local_position_;
    Quaternion local_rotation_;
    Vector3 local_scale_ = Vector3::one();
    Transform* parent_ = nullptr;
    Children children_;
    mutable uint32_t child_pos_ = 0;  // its place in the parent's list
    uint64_t changed_ = 0;            // change_count_ when a local value or the parent last changed
    mutable uint8_t kept_ = 0;        // which world values below are current
    mutable bool kept_below_ = false;  // this transform or a descendant keeps a world value
    mutable Vector3 world_position_;
    mutable Quaternion world_rotation_;
    mutable Vector3 lossy_scale_;
    mutable uint64_t world_stamp_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Component: a behaviour attached to a scene object.
// ---------------------------------------------------------------------------------------------

class Component {
  public:
    virtual ~Component();
    Component& operator=(const Component&) = delete;

    // Components come from pools by size, so that those a per-frame call walks sit side by side
    // in memory rather than between their objects' names and transforms. Made and destroyed on
    // the engine's thread only.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    const TypeInfo& type() const { return *type_; }
    Id id() const { return id_; }
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);
    // On an object active in the hierarchy, and enabled.
    bool isActiveAndEnabled() const { return live_; }

    // --- Lifecycle: override what the behaviour needs. -----------------------------------
    virtual void Awake() {}      // created (first activation)
    virtual void OnEnable() {}   // each time it becomes active and enabled
    virtual void OnDisable() {}  // each time it stops being active and enabled
    virtual void Start() {}      // once, before its first physics step, trigger or Update
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerStay(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    // Scene data problems that only this component can judge (fields a step needs but the scene
    // left empty). Reported by lint; never called while playing.
    virtual void Lint(std::vector<std::string>& /*problems*/) const {}
    // Checks made when a scene file has been built and its references resolved (a rigid body
    // without a collider, a shape the backend does not know). Any problem fails the load, named
    // with the file, object and component.
    virtual void CheckLoaded(std::vector<std::string>& /*problems*/) const {}

    // --- Timed routines and repeating calls. --------------------------------------------
    // Takes a routine that has already run to its first wait. Ended by deactivation,
    // destruction and scene unload. Returns an id for StopCoroutine (empty if it already ended).
    RoutineId StartCoroutine(Routine routine);
    // Starts the routine registered under `name` for this component's type; false (with a log
    // line) when there is none.
    bool StartCoroutine(std::string_view name, const Value& arg = {});
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();
    // Calls `fn` after `first_delay` and then every `interval` seconds of scaled time
    // (`interval` <= 0: once).
    void InvokeRepeating(std::function<void()> fn, float first_delay, float interval);
    // The same with a registered handler of this type, by name.
    bool InvokeRepeating(std::string_view handler, float first_delay, float interval);
    void Invoke(std::function<void()> fn, float delay) { InvokeRepeating(std::move(fn), delay, 0); }
    void CancelInvoke();

    // Expires when the component is destroyed; for callbacks from services that must be dropped
    // once their receiver has gone.
    std::weak_ptr<void> lifetime() const;

  protected:
    Component() = default;
    // Copies the behaviour's own fields only: a copy gets a new identity when it is attached.
    Component(const Component&) {}

  private:
    friend class Engine;
    friend class GameObject;
    friend class Scheduler;
    template <class T, int Pass>
    friend size_t walk_run(const std::vector<Component*>& pass, size_t from, size_t end);

    GameObject* object_ = nullptr;
    Id id_;
    uint32_t pass_pos_[4] = {};            // its place in the engine's list of each per-frame call
    uint32_t start_pos_ = 0;               // its place in the engine's pending starts, while queued
    mutable std::shared_ptr<char> alive_;  // made when lifetime() is first asked for
    std::vector<RoutineId> routines_;
    std::vector<uint32_t> invokes_;
    // What the per-frame walk reads, last, beside the type's own first fields: a walk then
    // touches one cache line of most components.
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool live_ = false;  // active in hierarchy and enabled
    bool awoken_ = false;
    bool started_ = false;
    bool start_queued_ = false;
    uint8_t calls_ = 0;  // the LifecycleCall bits of its type
};

// ---------------------------------------------------------------------------------------------
// GameObject
// ---------------------------------------------------------------------------------------------

class GameObject {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    // From a pool of their own, so that a scene's objects sit side by side in the order they
    // were made. Made and destroyed on the engine's thread only.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    Engine& engine() const { return engine_; }
    Id id() const { return id_; }
    const std::string& name() const { return name_; }
    void set_name(std::string n);
    const std::string& tag() const { return tag_; }
    void set_tag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }

    bool activeSelf() const { return active_self_; }
    bool activeInHierarchy() const { return active_in_hierarchy_; }
    // Deactivating ends the timed routines and repeating calls of every component on this object
    // and its descendants.
    void SetActive(bool on);
    // Marked for removal at the end of the frame: lookups skip it.
    bool destroyed() const { return destroyed_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // --- Components. -----------------------------------------------------------------------
    using Components =
        std::vector<std::unique_ptr<Component>, ObjectPoolAllocator<std::unique_ptr<Component>>>;
    const Components& components() const { return components_; }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool include_inactive = false) const {
        if (!include_inactive && !active_in_hierarchy_) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (auto* t = child->gameObject().GetComponentInChildren<T>(include_inactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
        std::vector<T*> out;
        collect_in_children(out, include_inactive);
        return out;
    }
    template <class T>
    T* AddComponent() {
        return static_cast<T*>(attach(std::make_unique<T>(), type_of<T>()));
    }
    // By registered type name; null (with a log line) for an unknown type.
    Component* AddComponent(std::string_view type_name);
    // Attaches a component built elsewhere (the scene loader, copying).
    Component* attach(std::unique_ptr<Component> c, const TypeInfo& type);

    // Calls the handler `method` on every component of this object that registers one, with at
    // most one argument. Returns whether any received it; a required message that nobody
    // answers is reported on the debug log.
    bool SendMessage(std::string_view method, const Value& arg = {}, bool require_receiver = true);

  private:
    friend class Engine;
    template <class T>
    static const TypeInfo& type_of();
    template <class T>
    void collect_in_children(std::vector<T*>& out, bool include_inactive) const {
        if (!include_inactive && !active_in_hierarchy_) return;
        for (auto* t : GetComponents<T>())
            out.push_back(t);
        for (Transform* child : transform_.children())
            child->gameObject().collect_in_children(out, include_inactive);
    }

    Engine& engine_;
    Id id_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool active_self_ = true;
    bool active_in_hierarchy_ = false;  // set when the object joins the scene
    bool destroyed_ = false;
    bool going_ = false;     // being destroyed at once: its tree's destroy calls are running
    uint32_t root_pos_ = 0;  // its place among the engine's roots, while a root
    Transform transform_{*this};
    Components components_;
};

template <class T>
Id Ref<T>::id_of(T* p) {
    return p->id();
}

}  // namespace platform

#include "platform/core/registry.h"

namespace platform {

// A run of components of the exact type T: their per-frame call is a direct call the compiler
// can inline, in place of one virtual call each. Overrides T does not let the walk name (private
// ones) are called virtually. The list may change under the walk: holes are skipped, and the end
// was fixed by the caller.
template <class T, int Pass>
size_t walk_run(const std::vector<Component*>& pass, size_t from, size_t end) {
    const TypeInfo* type = pass[from]->type_;
    size_t i = from;
    for (; i < end; ++i) {
        Component* c = pass[i];
        if (!c) continue;
        if (c->type_ != type) break;
        if (!c->live_ || !c->started_) continue;
        T& t = static_cast<T&>(*c);
        if constexpr (Pass == 0) {
            if constexpr (requires { t.T::FixedUpdate(); })
                t.T::FixedUpdate();
            else
                c->FixedUpdate();
        } else if constexpr (Pass == 1) {
            if constexpr (requires { t.T::Update(); })
                t.T::Update();
            else
                c->Update();
        } else if constexpr (Pass == 2) {
            if constexpr (requires { t.T::LateUpdate(); })
                t.T::LateUpdate();
            else
                c->LateUpdate();
        } else {
            if constexpr (requires { t.T::OnGUI(); })
                t.T::OnGUI();
            else
                c->OnGUI();
        }
    }
    return i;
}

template <class T>
void set_pass_walkers(PassWalker (&walkers)[4]) {
    walkers[0] = &walk_run<T, 0>;
    walkers[1] = &walk_run<T, 1>;
    walkers[2] = &walk_run<T, 2>;
    walkers[3] = &walk_run<T, 3>;
}
template <class T>
const TypeInfo& GameObject::type_of() {
    return registry().info<T>();
}
}  // namespace platform
