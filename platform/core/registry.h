#pragma once
// The component registry: every component type registers once with its type name, a factory,
// its scene-set fields and its public handlers and named routines. Scene files, copying, dumping
// and lint all go through it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/routine.h"
#include "platform/core/value.h"

namespace platform {

class Component;
class FieldLoader;
class FieldDumper;
class RefRemapper;

// The per-frame calls a type overrides, so the frame loop skips the rest without a virtual call.
enum LifecycleCall : uint8_t {
    kCallFixedUpdate = 1,
    kCallUpdate = 2,
    kCallLateUpdate = 4,
    kCallOnGUI = 8,
    kCallAll = 15,
};

// Which per-frame calls T overrides (B is the component base; a template parameter so that this
// compiles before the base is complete). An override that cannot be named from here counts.
template <class T, class B>
constexpr uint8_t lifecycle_calls() {
    uint8_t calls = 0;
    if constexpr (requires { &T::FixedUpdate; }) {
        if (!std::is_same_v<decltype(&T::FixedUpdate), void (B::*)()>) calls |= kCallFixedUpdate;
    } else {
        calls |= kCallFixedUpdate;
    }
    if constexpr (requires { &T::Update; }) {
        if (!std::is_same_v<decltype(&T::Update), void (B::*)()>) calls |= kCallUpdate;
    } else {
        calls |= kCallUpdate;
    }
    if constexpr (requires { &T::LateUpdate; }) {
        if (!std::is_same_v<decltype(&T::LateUpdate), void (B::*)()>) calls |= kCallLateUpdate;
    } else {
        calls |= kCallLateUpdate;
    }
    if constexpr (requires { &T::OnGUI; }) {
        if (!std::is_same_v<decltype(&T::OnGUI), void (B::*)()>) calls |= kCallOnGUI;
    } else {
        calls |= kCallOnGUI;
    }
    return calls;
}

// Calls one per-frame call on the run of components of one type that starts at `from` in a pass
// list, up to `end` or the first component of another type; returns where the run ended.
using PassWalker = size_t (*)(const std::vector<Component*>& pass, size_t from, size_t end);

// The walkers of T for the four per-frame calls; defined with the component base.
template <class T>
void set_pass_walkers(PassWalker (&walkers)[4]);

struct TypeInfo {
    using Handler = std::function<void(Component&, const Value&)>;
    using RoutineStarter = std::function<Routine(Component&, const Value&)>;

    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    uint8_t calls = kCallAll;  // LifecycleCall bits
    // By pass (fixed update, update, late update, GUI); null walks by virtual call.
    PassWalker walkers[4] = {};
    // Copy of a component's fields (null for types that cannot be copied).
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    // Field visitors; null for a type without scene-set fields.
    void (*load)(Component&, FieldLoader&) = nullptr;
    void (*dump)(const Component&, FieldDumper&) = nullptr;
    void (*remap)(Component&, RefRemapper&) = nullptr;
    std::map<std::string, Handler, std::less<>> handlers;
    std::map<std::string, RoutineStarter, std::less<>> routines;

    const Handler* handler(std::string_view n) const {
        auto it = handlers.find(n);
        return it == handlers.end() ? nullptr : &it->second;
    }
};

class Registry {
  public:
    // Registered by type name; null if none.
    const TypeInfo* find(std::string_view name) const;
    // The entry for C++ type T. A type used in code that never registered gets a bare entry
    // named after it (tests build such components).
    template <class T>
    const TypeInfo& info() {
        auto it = by_type_.find(typeid(T));
        if (it != by_type_.end()) return *it->second;
        const TypeInfo& bare = add_bare(
            typeid(T), [] { return std::unique_ptr<Component>(new T()); },
            lifecycle_calls<T, Component>());
        set_pass_walkers<T>(const_cast<TypeInfo&>(bare).walkers);
        return bare;
    }
    TypeInfo& add(std::type_index type, TypeInfo info);
    std::vector<const TypeInfo*> all() const;

  private:
    const TypeInfo& add_bare(std::type_index type, std::function<std::unique_ptr<Component>()> f,
                             uint8_t calls);
    std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> by_type_;
    std::map<std::string, TypeInfo*, std::less<>> by_name_;
};

Registry& registry();

}  // namespace platform
