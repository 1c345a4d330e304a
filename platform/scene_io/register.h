/*
 * Turns a component class into a TypeInfo entry of the registry while static objects are
 * initialised. The macro defines a static bool whose initialiser calls register_type, which fills
 * a TypeInfo from what the compiler can tell about the class, stores it, then runs the describe
 * body to add handlers and routines through a TypeBuilder. The stored lambdas cast a Component& to
 * the class without a check, so an entry must be used with components of its own type.
 */
#pragma once
// Registering a component type: its name, factory, fields and handlers, once, in its .cpp:
//
//     PATROL_COMPONENT(GameManager, t) {
//         t.handler("LevelComplete", &GameManager::LevelComplete);
//         t.routine("CL1", &LoadingScene::CL1);
//     }
//
// A type's fields come from its `template <class V> void fields(V& v)` member, if it has one.

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "platform/core/registry.h"
#include "platform/scene_io/field_io.h"

namespace platform {

// The test is a call with a FieldProbe. A private `fields`, or one that cannot take the probe,
// fails it without a compile error, and the type is registered without load, dump and remap.
template <class T>
concept HasFields = requires(T& t, detail::FieldProbe& p) {
    t.fields(p);
};

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    TypeBuilder& handler(const char* name, void (T::*fn)()) {
        info_.handlers[name] = [fn](Component& c, const Value&) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    template <class A>
    TypeBuilder& handler(const char* name, void (T::*fn)(A)) {
        using Arg = std::decay_t<A>;
        // Arg drops const and reference, so a handler taking `const std::string&` asks value_as
        // for a std::string; that temporary lives until the call ends.
        info_.handlers[name] = [fn](Component& c, const Value& v) {
            (static_cast<T&>(c).*fn)(value_as<Arg>(v));
        };
        return *this;
    }
    TypeBuilder& routine(const char* name, Routine (T::*fn)()) {
        info_.routines[name] = [fn](Component& c, const Value&) {
            return (static_cast<T&>(c).*fn)();
        };
        return *this;
    }
    template <class A>
    TypeBuilder& routine(const char* name, Routine (T::*fn)(A)) {
        using Arg = std::decay_t<A>;
        info_.routines[name] = [fn](Component& c, const Value& v) {
            return (static_cast<T&>(c).*fn)(value_as<Arg>(v));
        };
        return *this;
    }

  private:
    TypeInfo& info_;
};

template <class T>
bool register_type(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo info;
    info.name = name;
    info.create = [] { return std::unique_ptr<Component>(new T()); };
    info.calls = lifecycle_calls<T, Component>();
    set_pass_walkers<T>(info.walkers);
    if constexpr (std::is_copy_constructible_v<T>) {
        info.clone = [](const Component& c) {
            return std::unique_ptr<Component>(new T(static_cast<const T&>(c)));
        };
    }
    if constexpr (HasFields<T>) {
        info.load = [](Component& c, FieldLoader& l) { static_cast<T&>(c).fields(l); };
        info.dump = [](const Component& c, FieldDumper& d) {
            // One non-const `fields` member serves load, dump and remap, so dumping a const
            // component must cast the const away.
            const_cast<T&>(static_cast<const T&>(c)).fields(d);
        };
        info.remap = [](Component& c, RefRemapper& r) { static_cast<T&>(c).fields(r); };
    }
    // `info` is moved from here on: the builder must write to the stored entry, or its handlers
    // would be lost.
    TypeInfo& stored = registry().add(typeid(T), std::move(info));
    if (describe) {
        TypeBuilder<T> b(stored);
        describe(b);
    }
    return true;
}

}  // namespace platform

// The describe function is declared first because the initialiser takes its address before the
// body after the macro defines it. Type is pasted into identifiers, so it must be a plain name
// without `::`.
#define PATROL_COMPONENT(Type, builder)                                         \
    static void patrol_describe_##Type(::platform::TypeBuilder<Type>& builder); \
    [[maybe_unused]] static const bool patrol_registered_##Type =               \
        ::platform::register_type<Type>(#Type, &patrol_describe_##Type);        \
    static void patrol_describe_##Type([[maybe_unused]] ::platform::TypeBuilder<Type>& builder)
