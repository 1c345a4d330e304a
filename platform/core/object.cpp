/*
 * Implements the scene graph's transforms, components and game objects on top of the engine's
 * services. A transform stores its pose relative to its parent; world position, rotation and scale
 * are worked out on demand by walking up the chain, kept until something moves, then dropped down
 * the subtree. Setters for world values convert back to local ones first. Reparenting, activity
 * changes, renames and attached components are reported to the engine, which keeps its own view of
 * roots, names and activity. Components reach the scheduler through their object's engine, so they
 * have to be attached before starting routines or repeating calls.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/core/engine.h"
#include "platform/services/log.h"

namespace platform {

// ---------------------------------------------------------------------------------------------
// Transform
// ---------------------------------------------------------------------------------------------

void ChildList::push_back(Transform* t) {
    // The child remembers its own index, which lets remove() find it without a search; whatever
    // moves an item must rewrite child_pos_ too.
    t->child_pos_ = static_cast<uint32_t>(items_.size());
    items_.push_back(t);
}

void ChildList::remove(Transform* t) {
    const size_t at = t->child_pos_;
    if (at < head_ || at >= items_.size() || items_[at] != t) return;  // not one of ours
    // Only nulled, not erased, so the other children keep their indices and their order.
    items_[at] = nullptr;
    ++holes_;
    // The ends never stay holes: walks start and stop on a child.
    while (items_.size() > head_ && !items_.back()) {
        items_.pop_back();
        --holes_;
    }
    // Leading holes pass from holes_ into head_. From [A, B, C], taking out B leaves one hole;
    // taking out A then moves head_ to 2 and brings holes_ back to 0.
    while (head_ < items_.size() && !items_[head_]) {
        ++head_;
        --holes_;
    }
    if (head_ == items_.size()) {
        items_.clear();
        head_ = holes_ = 0;
    } else if (head_ + holes_ > size() && head_ + holes_ >= 8) {
        // Each move of a compaction is paid for by a taking out before it.
        compact();
    }
}

// Slides the children down over the dead slots in their existing order, rewriting each child_pos_.
// Changes only the storage, not the sequence of children, which is why it can be const.
void ChildList::compact() const {
    size_t to = 0;
    for (size_t from = head_; from < items_.size(); ++from) {
        Transform* t = items_[from];
        if (!t) continue;
        t->child_pos_ = static_cast<uint32_t>(to);
        items_[to++] = t;
    }
    items_.resize(to);
    head_ = holes_ = 0;
}

// Drops the kept world values here and below. A child whose kept_below_ is false has nothing kept
// anywhere in its subtree, so that branch is skipped.
void Transform::forget_world() {
    kept_ = 0;
    kept_below_ = false;
    for (Transform* c : children_)
        if (c->kept_below_) c->forget_world();
}

// Marks `what` as kept here, and this transform and its ancestors as keeping something below
// them (the walk up stops at the first that knows already; forget_world pays for it).
void Transform::kept(uint8_t what) const {
    kept_ |= what;
    // Stopping early relies on a rule: when a transform has kept_below_ set, its ancestors have it
    // too. Without that, forget_world called higher up would miss stale values down here.
    for (const Transform* t = this; t && !t->kept_below_; t = t->parent_)
        t->kept_below_ = true;
}

Vector3 Transform::position() const {
    if (!parent_) return local_position_;
    // A root's local position is its world position, so only parented transforms use the cache.
    // Each world value has its own bit in kept_, so asking for the position does not work out
    // rotation or scale.
    if (!(kept_ & kWorldPosition)) {
        world_position_ = parent_->TransformPoint(local_position_);
        kept(kWorldPosition);
    }
    return world_position_;
}

void Transform::set_position(Vector3 p) {
    local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    moved();
}

Quaternion Transform::rotation() const {
    if (!parent_) return local_rotation_;
    if (!(kept_ & kWorldRotation)) {
        world_rotation_ = parent_->rotation() * local_rotation_;
        kept(kWorldRotation);
    }
    return world_rotation_;
}

void Transform::set_rotation(Quaternion q) {
    // World rotation is parent * local, so the inverse of the parent goes on the left; quaternion
    // products do not commute.
    local_rotation_ = parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q;
    moved();
}

Vector3 Transform::lossyScale() const {
    if (!parent_) return local_scale_;
    if (!(kept_ & kLossyScale)) {
        Vector3 s = local_scale_;
        // Multiplies scales axis by axis and ignores the rotations between the levels, so under a
        // rotated, unevenly scaled parent the result is only an approximation of the true shape.
        for (Transform* p = parent_; p; p = p->parent_)
            s = Vector3::Scale(s, p->local_scale_);
        lossy_scale_ = s;
        kept(kLossyScale);
    }
    return lossy_scale_;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    // Scale, then rotate, then translate, and on to the parent. With scale 2, no rotation and
    // local position x = 1, a local x of 3 becomes 2 * 3 + 1 = 7.
    Vector3 p = local_rotation_ * Vector3::Scale(local_scale_, local) + local_position_;
    return parent_ ? parent_->TransformPoint(p) : p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    // Undoes TransformPoint in reverse: the ancestors' part comes off first, from the root down,
    // then this transform's own. In the example there, 7 goes back to (7 - 1) / 2 = 3.
    Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
    Vector3 d = Quaternion::Inverse(local_rotation_) * (p - local_position_);
    // An axis scaled to zero cannot be inverted; it yields 0 rather than infinity or NaN.
    auto inv = [](float s) { return s == 0.0f ? 0.0f : 1.0f / s; };
    return {d.x * inv(local_scale_.x), d.y * inv(local_scale_.y), d.z * inv(local_scale_.z)};
}

void Transform::Rotate(Vector3 euler, bool world) {
    Quaternion q = Quaternion::Euler(euler);
    if (world) {
        set_rotation(q * rotation());
    } else {
        // Multiplying on the right turns about the transform's own axes; the world branch
        // multiplies on the left to turn about the world's.
        local_rotation_ = local_rotation_ * q;
        moved();
    }
}

void Transform::Translate(Vector3 delta, bool world) {
    // A local delta is turned by the world rotation but not scaled, so its length is in world
    // units.
    set_position(position() + (world ? delta : rotation() * delta));
}

void Transform::LookAt(Vector3 world_point, Vector3 up) {
    Vector3 d = world_point - position();
    // The length is squared, so this means closer than about 1e-6 units, where there is no usable
    // direction; the rotation stays as it is.
    if (d.sqrMagnitude() < 1e-12f) return;
    set_rotation(Quaternion::LookRotation(d, up));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

void Transform::SetParent(Transform* parent, bool world_position_stays) {
    if (parent == parent_) return;
    if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
    // The world pose has to be read before the links change, since these getters go through
    // parent_.
    Vector3 wp = position();
    Quaternion wr = rotation();
    Vector3 ws = lossyScale();
    Engine& e = owner_.engine();
    if (parent_) {
        parent_->children_.remove(this);
    } else {
        e.remove_root(owner_);
    }
    parent_ = parent;
    if (parent_) {
        parent_->children_.push_back(this);
    } else {
        e.add_root(owner_);
    }
    // What was kept here was worked out under the old parent.
    moved();
    // Otherwise the local values stay untouched and the object takes up the same pose relative to
    // its new parent.
    if (world_position_stays) {
        set_position(wp);
        set_rotation(wr);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
        // A world scale of 6 under a parent of scale 2 becomes a local 3. Where the parent's scale
        // is 0 no local value can restore it, so the world value is stored as it is.
        auto div = [](float a, float b) { return b == 0.0f ? a : a / b; };
        local_scale_ = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
        moved();
    }
    // Activity in the hierarchy depends on the ancestors, which have just changed.
    e.refresh_activity(owner_);
}

Transform* Transform::child_named(std::string_view name) const {
    // A few children are quicker to read than the index; past that, the bearers of the name are
    // usually far fewer than the children (each bearer is checked for its parent).
    constexpr size_t kScanned = 8;
    const size_t count = children_.size();
    NameIndex::Bearers bearers;
    size_t borne = 0;
    if (count > kScanned) {
        const Engine& e = owner_.engine();
        e.flush_names();
        bearers = e.names_.find(name);
        borne = bearers.first ? 1 + (bearers.more ? bearers.more->size() : 0) : 0;
    }
    // The index covers the whole engine, so a common name can have more bearers than there are
    // children here. With 20 children and 500 bearers the children are scanned; with 100 children
    // and 3 bearers, the bearers are checked.
    if (count <= kScanned || borne > count) {
        for (Transform* c : children_)
            if (c->owner_.name() == name && !c->owner_.destroyed()) return c;
        return nullptr;
    }
    Transform* best = nullptr;
    auto consider = [&](GameObject* o) {
        Transform* t = &o->transform();
        // Bearers come in no particular order, so the lowest child_pos_ is taken, giving the same
        // first match as the scan.
        if (t->parent_ == this && !o->destroyed() && (!best || t->child_pos_ < best->child_pos_))
            best = t;
    };
    if (bearers.first) consider(bearers.first);
    if (bearers.more)
        for (GameObject* o : *bearers.more)
            consider(o);
    return best;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty() && t) {
        size_t slash = path.find('/');
        std::string_view seg = path.substr(0, slash);
        // "a/b" looks for "a" and leaves "b"; a trailing slash leaves nothing, so "a/" finds the
        // same child as "a".
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        t = t->child_named(seg);
    }
    // An empty path takes no step and gives null, not this transform.
    return const_cast<Transform*>(t == this ? nullptr : t);
}

std::string Transform::path() const {
    std::string p = owner_.name();
    // Begins with the root's own name, such as "A/B/C", whereas Find starts at the children: from
    // A, the same object is "B/C".
    for (Transform* t = parent_; t; t = t->parent_)
        p = t->owner_.name() + "/" + p;
    return p;
}

// ---------------------------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------------------------

Component::~Component() = default;

void* Component::operator new(std::size_t size) {
    return component_pool().allocate(size);
}

// The pool needs the size that was allocated. When deleting through a base pointer, that size is
// right only if the destructor is virtual.
void Component::operator delete(void* p, std::size_t size) noexcept {
    component_pool().release(p, size);
}

void* GameObject::operator new(std::size_t size) {
    return object_pool().allocate(size);
}

void GameObject::operator delete(void* p, std::size_t size) noexcept {
    object_pool().release(p, size);
}

std::weak_ptr<void> Component::lifetime() const {
    // The token is made on first request and owned by the component, so the weak pointers handed
    // out expire with it.
    if (!alive_) alive_ = std::make_shared<char>(0);
    return alive_;
}

Transform& Component::transform() const {
    return object_->transform();
}
Engine& Component::engine() const {
    return object_->engine();
}

void Component::set_enabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // The flag is already changed when the engine hears of it. Before attachment there is no
    // engine to tell, and only the flag is set.
    if (object_) engine().component_enabled_changed(*this);
}

RoutineId Component::StartCoroutine(Routine routine) {
    return engine().scheduler().adopt_routine(*this, std::move(routine));
}

bool Component::StartCoroutine(std::string_view name, const Value& arg) {
    auto it = type_->routines.find(name);
    if (it == type_->routines.end()) {
        engine().log().write("Coroutine '" + std::string(name) + "' couldn't be started: " +
                             type_->name + " has no routine of that name");
        return false;
    }
    // The routine's id is dropped here; to stop one routine alone, start it through the overload
    // that returns the id.
    StartCoroutine(it->second(*this, arg));
    return true;
}

void Component::StopCoroutine(RoutineId id) {
    engine().scheduler().stop_routine(id);
}

void Component::StopAllCoroutines() {
    // Taken out first: each stop would otherwise search the list for itself.
    auto ids = std::move(routines_);
    routines_.clear();
    for (RoutineId id : ids)
        engine().scheduler().stop_routine(id);
}

void Component::InvokeRepeating(std::function<void()> fn, float first_delay, float interval) {
    // The due time is absolute: at time 12, a delay of 0.5 gives 12.5, and a negative delay counts
    // as 0.
    engine().scheduler().add_invoke(*this, std::move(fn),
                                    engine().time() + std::max(0.0, double(first_delay)), interval);
}

bool Component::InvokeRepeating(std::string_view handler, float first_delay, float interval) {
    const TypeInfo::Handler* h = type_->handler(handler);
    if (!h) {
        engine().log().write("Trying to Invoke method: " + type_->name + "." +
                             std::string(handler) + " couldn't be called.");
        return false;
    }
    // The handler is looked up once and copied into the closure, which also holds a bare `this`;
    // the call must therefore not run after the component is gone.
    TypeInfo::Handler call = *h;
    InvokeRepeating([this, call] { call(*this, {}); }, first_delay, interval);
    return true;
}

void Component::CancelInvoke() {
    // Emptied before cancelling, for the same reason as in StopAllCoroutines.
    auto slots = std::move(invokes_);
    invokes_.clear();
    for (uint32_t s : slots)
        engine().scheduler().cancel_invoke(s);
}

// ---------------------------------------------------------------------------------------------
// GameObject
// ---------------------------------------------------------------------------------------------

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(engine), name_(std::move(name)) {}

void GameObject::set_name(std::string n) {
    // The engine finds objects by name: it moves this one in its index.
    engine_.rename(*this, std::move(n));
}
GameObject::~GameObject() = default;

void GameObject::SetActive(bool on) {
    if (active_self_ == on) return;
    active_self_ = on;
    engine_.refresh_activity(*this);
}

Component* GameObject::AddComponent(std::string_view type_name) {
    const TypeInfo* t = registry().find(type_name);
    if (!t || !t->create) {
        engine_.log().write("AddComponent: unknown component type '" + std::string(type_name) +
                            "'");
        return nullptr;
    }
    return attach(t->create(), *t);
}

Component* GameObject::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
    // Moving the unique_ptr leaves the component at the same address, so raw stays valid. The
    // owner link and list entry are in place before the engine is told, so code it runs can
    // already reach the object.
    Component* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    engine_.attach_component(*this, *raw, type);
    return raw;
}

bool GameObject::SendMessage(std::string_view method, const Value& arg, bool require_receiver) {
    bool received = false;
    // An inactive object runs no handlers and counts as having no receiver. A component's own
    // enabled flag is not consulted.
    if (active_in_hierarchy_) {
        // Snapshot: a handler may add or remove components.
        std::vector<Id> ids;
        for (auto& c : components_)
            ids.push_back(c->id());
        for (Id id : ids) {
            Component* c = engine_.component(id);
            // Removed by an earlier handler. Components added meanwhile are not in the snapshot
            // and do not get this message.
            if (!c) continue;
            if (const TypeInfo::Handler* h = c->type().handler(method)) {
                (*h)(*c, arg);
                received = true;
            }
        }
    }
    if (!received && require_receiver) {
        engine_.log().write("SendMessage " + std::string(method) + " has no receiver!");
    }
    return received;
}

}  // namespace platform
