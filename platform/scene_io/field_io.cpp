#include "platform/scene_io/field_io.h"

#include <algorithm>

namespace platform {

namespace detail {
bool json_to_vector(const Json& j, float* out, size_t n_min, size_t n_max) {
    if (!j.is_array() || j.size() < n_min || j.size() > n_max) return false;
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) return false;
        out[i] = to_float(j[i].get<double>());  // 1e39 reads as infinity
    }
    return true;
}

std::string json_kind(const Json& j) {
    switch (j.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a bool";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "a list";
        case Json::value_t::object:
            return "an object";
        default:
            return "something else";
    }
}
}  // namespace detail

void Place::append_to(std::string& out) const {
    switch (kind_) {
        case Kind::Text:
            out += *text_;
            return;
        case Kind::Object:
            out += *text_;
            out += ": object ";
            out += object_->transform().path();
            return;
        case Kind::Component:
            parent_->append_to(out);
            out += ": component ";
            out += *text_;
            return;
        case Kind::Field:
            parent_->append_to(out);
            out += ": field ";
            out += field_;
            return;
        case Kind::Index:
            parent_->append_to(out);
            out += '[';
            out += std::to_string(index_);
            out += ']';
            return;
    }
}

bool FieldLoader::read_number(const Json& j, double& out, const Place& where) {
    if (!j.is_number()) {
        ctx_.error(where, "expected a number, found " + detail::json_kind(j));
        return false;
    }
    out = j.get<double>();
    return true;
}

std::vector<std::string> FieldLoader::unknown_keys(
    std::initializer_list<std::string_view> reserved) const {
    std::vector<std::string> out;
    if (!data_.is_object()) return out;
    auto among = [](std::string_view key, auto& names) {
        return std::find(names.begin(), names.end(), key) != names.end();
    };
    for (auto it = data_.begin(); it != data_.end(); ++it)
        if (!among(it.key(), known_) && !among(it.key(), reserved)) out.push_back(it.key());
    return out;
}

}  // namespace platform
