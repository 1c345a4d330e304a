/*
 * Supports the loading of scene fields: converts JSON numbers, words the type mismatches and
 * spells out where a problem stands. A Place is a chain of nodes pointing at their parents, and
 * append_to follows it to the root before writing, so the text reads from file to field.
 * FieldLoader collects field names as fields() visits them, and unknown_keys then compares the
 * data with that collection, so it has to run after the visit.
 */
#include "platform/scene_io/field_io.h"

#include <algorithm>

namespace platform {

namespace detail {
// On success, slots past the list's length keep what the caller put there: a colour [1, 0, 0] read
// with 3 to 4 numbers keeps its preset alpha of 1. On failure some slots may already be
// overwritten, so the result must not be used.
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
        // Whole and fractional numbers are told apart because integer fields refuse the latter:
        // 2.0 gives "expected an integer, found a number".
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

namespace {
void append_path(std::string& out, const Transform& t) {
    // Recursing before appending puts the root's name first.
    if (const Transform* p = t.parent()) {
        append_path(out, *p);
        out += '/';
    }
    out += t.gameObject().name();
}

size_t path_length(const Transform& t) {
    size_t n = t.gameObject().name().size();
    // Must count exactly what append_path writes, one '/' per parent included: "A/B" is 1 + 1 + 1
    // = 3.
    for (const Transform* p = t.parent(); p; p = p->parent())
        n += p->gameObject().name().size() + 1;
    return n;
}
}  // namespace

void Place::append_to(std::string& out) const {
    // Text that already has content, such as the shared ref_text, is left to grow by itself; an
    // exact reserve for each addition could reallocate every time.
    if (out.empty()) {
        // The whole text's length first, so that it takes one allocation.
        auto length = [](auto& self, const Place& p) -> size_t {
            switch (p.kind_) {
                case Kind::Text:
                    return p.text_->size();
                case Kind::Object:
                    // The constants here and below are the lengths of the fixed pieces written
                    // further down: 9 for ": object ", 12 for ": component ", 8 for ": field ", 2
                    // for the brackets. Change them together.
                    return p.text_->size() + 9 + path_length(p.object_->transform());
                case Kind::Component:
                    return self(self, *p.parent_) + 12 + p.text_->size();
                case Kind::Field:
                    return self(self, *p.parent_) + 8 + std::char_traits<char>::length(p.field_);
                case Kind::Index:
                    return self(self, *p.parent_) + 2 + std::to_string(p.index_).size();
            }
            return 0;
        };
        out.reserve(length(length, *this) + 2);  // and the ": " a message adds
    }
    switch (kind_) {
        case Kind::Text:
            out += *text_;
            return;
        case Kind::Object:
            out += *text_;
            out += ": object ";
            append_path(out, object_->transform());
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
    // Integers pass too; on a mismatch `out` stays unset, so callers must check the result.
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
    auto among = [](std::string_view key, auto first, auto last) {
        return std::find(first, last, key) != last;
    };
    // Only the first known_count_ slots hold names; from the 17th field on they are in
    // known_more_.
    const auto known_end = known_.begin() + static_cast<std::ptrdiff_t>(known_count_);
    for (auto it = data_.begin(); it != data_.end(); ++it) {
        const std::string& key = it.key();
        if (!among(key, known_.begin(), known_end) &&
            !among(key, known_more_.begin(), known_more_.end()) &&
            !among(key, reserved.begin(), reserved.end()))
            out.push_back(key);
    }
    return out;
}

}  // namespace platform
