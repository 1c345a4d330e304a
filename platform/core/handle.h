#pragma once
// Handles: an index plus a generation, checked on every use, so a reference to something that
// was destroyed reads as empty instead of dangling.

#include <cstdint>
#include <type_traits>

namespace platform {

class GameObject;
class Component;

struct Id {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 never names a live slot
#ifndef NDEBUG
    // The engine that made it, in debug builds: using one engine's handle with another is a
    // programmer's mistake, stopped where the handle is resolved. 0: made by no engine.
    uint32_t engine = 0;
#endif

    explicit operator bool() const {
        return gen != 0;
    }
    bool operator==(const Id&) const = default;
    auto operator<=>(const Id&) const = default;
};

// Resolve an id against the running engine; null when the thing has gone.
GameObject* resolve_object(Id id);
Component* resolve_component(Id id);

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : id_(p ? id_of(p) : Id{}) {}

    T* get() const {
        if (!id_) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) {
            return resolve_object(id_);
        } else {
            return static_cast<T*>(resolve_component(id_));
        }
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    Id id() const { return id_; }
    void reset() { id_ = {}; }
    // For the scene loader and copying, which have checked the type already.
    static Ref from_id(Id id) {
        Ref r;
        r.id_ = id;
        return r;
    }
    bool operator==(const Ref& o) const { return id_ == o.id_; }

  private:
    static Id id_of(T* p);
    Id id_;
};

}  // namespace platform
