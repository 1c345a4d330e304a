#pragma once
// Reading fields from scene data and writing them back out, through each type's one fields()
// description. References are paths within the scene ("Canvas/pnPause"); they are resolved in a
// second pass, once every object exists.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/fields.h"
#include "platform/core/object.h"
#include "platform/core/value.h"
#include "platform/math/math.h"
#include "platform/scene_io/json_text.h"

namespace platform {

using Json = nlohmann::json;

// Where a value sits in the scene data, for messages ("file: object A/B: component Type: field
// f[2]"). Each piece lives on the stack of the reader that visits it, and the text is put
// together only when a message or a reference needs it, so a clean load builds none.
class Place {
  public:
    // A place given as text.
    explicit Place(const std::string& text) : kind_(Kind::Text), text_(&text) {}
    // An object of the scene being built, named by its path ("file: object A/B").
    Place(const std::string& file, const GameObject& object)
        : kind_(Kind::Object), text_(&file), object_(&object) {}
    // A component of the place's object (": component Type").
    Place(const Place& parent, const std::string& type)
        : kind_(Kind::Component), parent_(&parent), text_(&type) {}
    // A field (": field name").
    Place(const Place& parent, const char* field)
        : kind_(Kind::Field), parent_(&parent), field_(field) {}
    // An element of a list ("[i]").
    Place(const Place& parent, size_t index)
        : kind_(Kind::Index), parent_(&parent), index_(index) {}
    // A place points at its parent: never at a temporary one.
    Place(const Place&&, const std::string&) = delete;
    Place(const Place&&, const char*) = delete;
    Place(const Place&&, size_t) = delete;

    void append_to(std::string& out) const;

  private:
    enum class Kind : uint8_t { Text, Object, Component, Field, Index };
    Kind kind_;
    const Place* parent_ = nullptr;
    const std::string* text_ = nullptr;
    const GameObject* object_ = nullptr;
    const char* field_ = nullptr;
    size_t index_ = 0;
};

// Shared by every loader of one scene: the problems found and the references still to resolve.
struct LoadContext {
    struct PendingRef {
        // The path, then where the reference stands ("file: object X: component Y: field z"),
        // in ref_text.
        uint32_t at, path_length, place_length;
        const void* field;  // the field the reference goes into
        // Takes the object the path names; returns an error text or empty.
        std::function<std::string(GameObject&)> bind;
    };
    std::string file;
    std::vector<std::string> errors;
    std::vector<PendingRef> refs;
    // The texts of all the references, one after another, for resolving them once the scene is
    // built: read in order from here, they cost far less than from the scene data, which is
    // spread over memory. One text for all also spares an allocation for each.
    std::string ref_text;
    void add_ref(std::string_view path, const Place& where, const void* field,
                 std::function<std::string(GameObject&)> bind) {
        const size_t at = ref_text.size();
        ref_text += path;
        where.append_to(ref_text);
        refs.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(path.size()),
                        static_cast<uint32_t>(ref_text.size() - at - path.size()), field,
                        std::move(bind)});
    }
    std::string_view path_of(const PendingRef& r) const {
        return std::string_view(ref_text).substr(r.at, r.path_length);
    }
    std::string_view place_of(const PendingRef& r) const {
        return std::string_view(ref_text).substr(r.at + r.path_length, r.place_length);
    }
    void error(std::string_view where, std::string_view what) {
        std::string s;
        s.reserve(where.size() + 2 + what.size());
        s += where;
        s += ": ";
        s += what;
        errors.push_back(std::move(s));
    }
    void error(const Place& where, std::string_view what) {
        std::string s;
        where.append_to(s);
        s += ": ";
        s += what;
        errors.push_back(std::move(s));
    }
};

class FieldLoader {
  public:
    // `where` names the place for messages: "file: object A/B: component Type". It must outlive
    // the loader.
    FieldLoader(const Json& data, LoadContext& ctx, const Place& where)
        : data_(data), ctx_(ctx), where_(where) {}
    FieldLoader(const Json&, LoadContext&, const Place&&) = delete;

    // `name` is a literal of a fields() description: it is kept, not copied.
    template <class F>
    void operator()(const char* name, F& field) {
        if (known_count_ < known_.size())
            known_[known_count_++] = name;
        else
            known_more_.push_back(name);
        auto it = data_.find(std::string_view(name));
        if (it == data_.end()) return;
        read(*it, field, Place(where_, name));
    }

    // Reads `value` (found by the caller) into `field` as the field `name` of this place.
    template <class F>
    void read_value(const char* name, const Json& value, F& field) {
        read(value, field, Place(where_, name));
    }

    // Keys of the data that no field took (after the visit), except those in `reserved`.
    std::vector<std::string> unknown_keys(
        std::initializer_list<std::string_view> reserved = {}) const;

  private:
    template <class F>
    void read(const Json& j, F& field, const Place& where);
    bool read_number(const Json& j, double& out, const Place& where);

    const Json& data_;
    LoadContext& ctx_;
    const Place& where_;
    // The fields asked for: those of most types fit here, without an allocation.
    std::array<std::string_view, 16> known_;
    size_t known_count_ = 0;
    std::vector<std::string_view> known_more_;
};

class FieldDumper {
  public:
    explicit FieldDumper(Json& out) : out_(out) {}
    template <class F>
    void operator()(const char* name, const F& field) {
        out_[name] = write(field);
    }

  private:
    template <class F>
    static Json write(const F& field);
    Json& out_;
};

// --- Implementation --------------------------------------------------------------------------

namespace detail {
bool json_to_vector(const Json& j, float* out, size_t n_min, size_t n_max);
std::string json_kind(const Json& j);

// A JSON integer as an F when it lies in F's range, else none: never a wrapped value.
template <class F>
std::optional<F> json_integer_in(const Json& j) {
    using Limits = std::numeric_limits<F>;
    if (j.is_number_unsigned()) {
        const uint64_t v = j.get<uint64_t>();
        if (v > static_cast<uint64_t>(Limits::max())) return std::nullopt;
        return static_cast<F>(v);
    }
    const int64_t v = j.get<int64_t>();
    if constexpr (std::is_signed_v<F>) {
        if (v < static_cast<int64_t>(Limits::min()) || v > static_cast<int64_t>(Limits::max()))
            return std::nullopt;
    } else {
        if (v < 0 || static_cast<uint64_t>(v) > static_cast<uint64_t>(Limits::max()))
            return std::nullopt;
    }
    return static_cast<F>(v);
}
// "expected an integer from MIN to MAX, found VALUE".
template <class F>
std::string integer_range_text(const Json& j) {
    using Limits = std::numeric_limits<F>;
    return "expected an integer from " + std::to_string(Limits::min()) + " to " +
           std::to_string(Limits::max()) + ", found " + j.dump();
}
}  // namespace detail

// A scene number into a float or double field: beyond float range it reads as an infinity of its
// sign (lint reports it), never as an undefined narrowing.
template <class F>
F to_float_field(double d) {
    if constexpr (std::is_same_v<F, float>)
        return to_float(d);
    else
        return static_cast<F>(d);
}

template <class F>
void FieldLoader::read(const Json& j, F& field, const Place& where) {
    if constexpr (std::is_same_v<F, bool>) {
        if (!j.is_boolean())
            return ctx_.error(where, "expected true or false, found " + detail::json_kind(j));
        field = j.get<bool>();
    } else if constexpr (std::is_integral_v<F>) {
        if (!j.is_number_integer())
            return ctx_.error(where, "expected an integer, found " + detail::json_kind(j));
        if (auto v = detail::json_integer_in<F>(j))
            field = *v;
        else
            ctx_.error(where, detail::integer_range_text<F>(j));
    } else if constexpr (std::is_floating_point_v<F>) {
        double d;
        if (read_number(j, d, where)) field = to_float_field<F>(d);
    } else if constexpr (std::is_same_v<F, std::string>) {
        if (!j.is_string())
            return ctx_.error(where, "expected a string, found " + detail::json_kind(j));
        field = j.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<F, Vector2>) {
        float v[2];
        if (!detail::json_to_vector(j, v, 2, 2)) return ctx_.error(where, "expected [x, y]");
        field = {v[0], v[1]};
    } else if constexpr (std::is_same_v<F, Vector3>) {
        float v[3];
        if (!detail::json_to_vector(j, v, 3, 3)) return ctx_.error(where, "expected [x, y, z]");
        field = {v[0], v[1], v[2]};
    } else if constexpr (std::is_same_v<F, Quaternion>) {
        float v[3];
        if (!detail::json_to_vector(j, v, 3, 3))
            return ctx_.error(where, "expected Euler angles [x, y, z]");
        field = Quaternion::Euler(v[0], v[1], v[2]);
    } else if constexpr (std::is_same_v<F, Color>) {
        float v[4] = {0, 0, 0, 1};
        if (!detail::json_to_vector(j, v, 3, 4))
            return ctx_.error(where, "expected [r, g, b] or [r, g, b, a]");
        field = {v[0], v[1], v[2], v[3]};
    } else if constexpr (std::is_same_v<F, Rect>) {
        float v[4];
        if (!detail::json_to_vector(j, v, 4, 4))
            return ctx_.error(where, "expected [x, y, width, height]");
        field = {v[0], v[1], v[2], v[3]};
    } else if constexpr (std::is_same_v<F, Value>) {
        if (j.is_null())
            field = std::monostate{};
        else if (j.is_boolean())
            field = j.get<bool>();
        else if (j.is_number_integer()) {
            if (auto v = detail::json_integer_in<int>(j))
                field = *v;
            else
                ctx_.error(where, detail::integer_range_text<int>(j));
        } else if (j.is_number())
            field = to_float_field<float>(j.get<double>());
        else if (j.is_string())
            field = j.get_ref<const std::string&>();
        else
            ctx_.error(where, "expected an int, float, bool or string argument");
    } else if constexpr (NamedEnum<F>) {
        if (!j.is_string())
            return ctx_.error(where, "expected an enum name, found " + detail::json_kind(j));
        const std::string& name = j.get_ref<const std::string&>();
        for (const auto& e : enum_names(F{})) {
            if (name == e.name) {
                field = e.value;
                return;
            }
        }
        std::string choices;
        for (const auto& e : enum_names(F{}))
            choices += std::string(choices.empty() ? "" : ", ") + e.name;
        ctx_.error(where, "unknown value '" + name + "' (one of: " + choices + ")");
    } else if constexpr (detail::is_ref<F>::value) {
        using T = typename detail::is_ref<F>::target;
        if (j.is_null()) {
            field.reset();
            return;
        }
        if (!j.is_string())
            return ctx_.error(where, "expected an object path, found " + detail::json_kind(j));
        F* target = &field;
        ctx_.add_ref(
            j.get_ref<const std::string&>(), where, target, [target](GameObject& o) -> std::string {
                if constexpr (std::is_same_v<T, GameObject>) {
                    *target = F(&o);
                    return {};
                } else {
                    T* c = o.GetComponent<T>();
                    if (!c) return "object '" + o.name() + "' has no component of the field's type";
                    *target = F(c);
                    return {};
                }
            });
    } else if constexpr (detail::is_vector<F>::value) {
        if (!j.is_array())
            return ctx_.error(where, "expected a list, found " + detail::json_kind(j));
        field.clear();
        field.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            read(j[i], field[i], Place(where, i));
    } else if constexpr (Record<F>) {
        if (!j.is_object())
            return ctx_.error(where, "expected an object, found " + detail::json_kind(j));
        FieldLoader inner(j, ctx_, where);
        field.fields(inner);
        for (auto& k : inner.unknown_keys())
            ctx_.error(where, "unknown field '" + k + "'");
    } else {
        static_assert(sizeof(F) == 0, "this field type cannot be stored in scene data");
    }
}

template <class F>
Json FieldDumper::write(const F& field) {
    if constexpr (std::is_same_v<F, bool> || std::is_arithmetic_v<F> ||
                  std::is_same_v<F, std::string>) {
        return field;
    } else if constexpr (std::is_same_v<F, Vector2>) {
        return Json::array({field.x, field.y});
    } else if constexpr (std::is_same_v<F, Vector3>) {
        return Json::array({field.x, field.y, field.z});
    } else if constexpr (std::is_same_v<F, Quaternion>) {
        Vector3 e = field.eulerAngles();
        return Json::array({e.x, e.y, e.z});
    } else if constexpr (std::is_same_v<F, Color>) {
        return Json::array({field.r, field.g, field.b, field.a});
    } else if constexpr (std::is_same_v<F, Rect>) {
        return Json::array({field.x, field.y, field.width, field.height});
    } else if constexpr (std::is_same_v<F, Value>) {
        Json out;
        std::visit(
            [&](auto& v) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) out = v;
            },
            field);
        return out;
    } else if constexpr (NamedEnum<F>) {
        for (const auto& e : enum_names(F{}))
            if (e.value == field) return e.name;
        return static_cast<int>(field);
    } else if constexpr (detail::is_ref<F>::value) {
        auto* p = field.get();
        if (!p) return nullptr;
        using T = typename detail::is_ref<F>::target;
        if constexpr (std::is_same_v<T, GameObject>)
            return p->transform().path();
        else
            return p->gameObject().transform().path();
    } else if constexpr (detail::is_vector<F>::value) {
        Json a = Json::array();
        for (const auto& e : field)
            a.push_back(write(e));
        return a;
    } else if constexpr (Record<F>) {
        Json o = Json::object();
        FieldDumper inner(o);
        const_cast<F&>(field).fields(inner);
        return o;
    } else {
        static_assert(sizeof(F) == 0, "this field type cannot be stored in scene data");
    }
}

}  // namespace platform
