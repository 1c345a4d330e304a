#pragma once
// What a scene-set field can be, and the visitor that repoints references when a template is
// copied. A component (or a plain record held in a field) describes its fields once:
//
//     template <class V> void fields(V& v) { v("officer", officer); v("speed", speed); }
//
// and every visitor (loading, dumping, copying, lint) walks that one description.

#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/handle.h"

namespace platform {

// An enum's names for scene files: provide, next to the enum,
//     inline std::span<const EnumName<E>> enum_names(E) { return kNames; }
template <class E>
struct EnumName {
    E value;
    const char* name;
};

namespace detail {
template <class T>
struct is_ref : std::false_type {};
template <class T>
struct is_ref<Ref<T>> : std::true_type {
    using target = T;
};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {
    using element = T;
};

struct FieldProbe {
    template <class F>
    void operator()(const char*, F&) {}
};
}  // namespace detail

// A plain record with its own fields() description (not a component).
template <class T>
concept Record = requires(T& t, detail::FieldProbe& p) {
    t.fields(p);
}
&&!std::is_enum_v<T>;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    enum_names(e);
};

// Repoints every reference in a copied component through `map` (old id -> new id).
class RefRemapper {
  public:
    explicit RefRemapper(std::function<Id(Id, bool is_component)> map) : map_(std::move(map)) {}

    template <class F>
    void operator()(const char*, F& field) {
        visit(field);
    }

  private:
    template <class F>
    void visit(F& field) {
        if constexpr (detail::is_ref<F>::value) {
            using T = typename detail::is_ref<F>::target;
            field = F::from_id(map_(field.id(), !std::is_same_v<T, GameObject>));
        } else if constexpr (detail::is_vector<F>::value) {
            for (auto& e : field)
                visit(e);
        } else if constexpr (Record<F>) {
            field.fields(*this);
        }
    }
    std::function<Id(Id, bool)> map_;
};

}  // namespace platform
