/*
 * Turns JSON text into named lists of stock shapes and answers lookups by name. LoadFolder
 * collects and sorts the files, then hands each text to LoadText, which checks every mesh and
 * stores the good ones. Problems are returned as texts instead of thrown, so one bad mesh does not
 * stop the next. The name maps last across calls, so the first accepted definition of a name wins,
 * whichever file or call brings a later one.
 */
#include "platform/render/mesh_library.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "platform/scene_io/json_text.h"
#include "platform/services/log.h"

namespace platform {

namespace {

using Json = nlohmann::json;

constexpr std::pair<std::string_view, StockMesh> kStock[] = {
    {"Cube", StockMesh::Cube},       {"Sphere", StockMesh::Sphere},
    {"Capsule", StockMesh::Capsule}, {"Cylinder", StockMesh::Cylinder},
    {"Plane", StockMesh::Plane},     {"Quad", StockMesh::Quad},
};

// Reads [x, y, z] of numbers; false when the value is of another shape. Beyond float range a
// number reads as an infinity of its sign (the caller warns), never as an undefined narrowing.
bool read_vector(const Json& j, Vector3& out) {
    if (!j.is_array() || j.size() != 3) return false;
    // All three elements are checked before anything is written, so a false result leaves out as
    // it was.
    for (const Json& n : j)
        if (!n.is_number()) return false;
    out = {to_float(j[0].get<double>()), to_float(j[1].get<double>()),
           to_float(j[2].get<double>())};
    return true;
}

// "KEY[i]: not a finite number (inf)" for each coordinate of `v` that is not finite.
void non_finite(const char* key, Vector3 v, const std::string& where,
                std::vector<std::string>& out) {
    const float xyz[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(xyz[i]))
            out.push_back(where + ": " + key + "[" + std::to_string(i) +
                          "]: not a finite number (" + format_number(xyz[i]) + ")");
}

bool read_color(const Json& j, Color& out) {
    if (!j.is_array() || (j.size() != 3 && j.size() != 4)) return false;
    // The range is tested on the double, before the narrowing to float below, so a huge number is
    // refused here.
    for (const Json& n : j)
        if (!n.is_number() || n.get<double>() < 0 || n.get<double>() > 1) return false;
    // Alpha is optional: [1, 0.5, 0] gives an alpha of 1.
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
           j.size() == 4 ? j[3].get<float>() : 1.0f};
    return true;
}

// One part, or the text of what is wrong with it.
std::string read_part(const Json& j, MeshPart& part) {
    if (!j.is_object()) return "is not an object";
    // Keys are checked first, so a misspelt one such as "colour" is reported instead of being
    // silently ignored.
    for (auto it = j.begin(); it != j.end(); ++it) {
        static constexpr std::string_view kKeys[] = {"shape",    "center", "size",
                                                     "rotation", "color",  "name"};
        if (std::find(std::begin(kKeys), std::end(kKeys), it.key()) == std::end(kKeys))
            return "has an unknown key '" + it.key() + "'";
    }
    // The shape is the only required key. Each of the others, when absent, leaves the default of
    // MeshPart in place.
    if (!j.contains("shape") || !j["shape"].is_string()) return "has no shape";
    auto shape = stock_mesh_from_name(j["shape"].get<std::string>());
    if (!shape) return "has an unknown shape '" + j["shape"].get<std::string>() + "'";
    part.shape = *shape;
    if (j.contains("center") && !read_vector(j["center"], part.center))
        return "center is not [x, y, z]";
    if (j.contains("size")) {
        if (!read_vector(j["size"], part.size)) return "size is not [x, y, z]";
        // Zero is allowed, which makes a flat part. A number such as -1e39 has become minus
        // infinity by now and is refused here, while plus infinity passes.
        if (part.size.x < 0 || part.size.y < 0 || part.size.z < 0) return "size is negative";
    }
    if (j.contains("rotation") && !read_vector(j["rotation"], part.rotation))
        return "rotation is not [x, y, z]";
    if (j.contains("color")) {
        Color c;
        if (!read_color(j["color"], c)) return "color is not [r, g, b(, a)] in 0..1";
        part.color = c;
    }
    if (j.contains("name")) {
        if (!j["name"].is_string()) return "name is not a text";
        part.name = j["name"].get<std::string>();
    }
    // Empty means success. The error texts above have no subject because LoadText puts "part N "
    // in front, as in "part 0 has no shape".
    return {};
}

}  // namespace

std::optional<StockMesh> stock_mesh_from_name(std::string_view name) {
    // The match is exact, including case: "cube" is not a stock name.
    for (auto& [n, m] : kStock)
        if (n == name) return m;
    return std::nullopt;
}

std::vector<std::string> MeshLibrary::LoadFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> problems;
    std::error_code ec;
    // With the error code, a missing folder gives an empty result instead of an exception.
    if (!fs::is_directory(folder, ec)) return problems;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified. Sorting makes it predictable which file wins when two define
    // the same name, and which one first_bad_file_ reports.
    std::sort(files.begin(), files.end());
    for (const fs::path& f : files) {
        std::ifstream in(f, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that did not open has failed without reaching its end, so it is caught here. An
        // empty file that opened goes on to LoadText.
        if (!in.good() && !in.eof()) {
            problems.push_back("meshes: cannot read " + f.filename().string());
            if (first_bad_file_.empty()) first_bad_file_ = problems.back();
            continue;
        }
        auto more = LoadText(text, "meshes/" + f.filename().string());
        problems.insert(problems.end(), more.begin(), more.end());
    }
    return problems;
}

std::vector<std::string> MeshLibrary::LoadText(const std::string& text, const std::string& source) {
    std::vector<std::string> problems;
    Json data;
    if (auto err = parse_json_text(text, data)) {
        std::string problem = source + ": line " + std::to_string(err->line) + ", column " +
                              std::to_string(err->column) + ": not valid JSON" +
                              (err->key.empty() ? "" : " at \"" + err->key + "\"") + ": " +
                              err->message;
        if (first_bad_file_.empty()) first_bad_file_ = problem;
        return {problem};
    }
    // A wrong top level ends this file with one problem but leaves first_bad_file_ alone.
    if (!data.is_object() || !data.contains("meshes") || !data["meshes"].is_object())
        return {source + ": needs an object \"meshes\""};
    for (auto it = data["meshes"].begin(); it != data["meshes"].end(); ++it) {
        const std::string& name = it.key();
        std::string where = source + ": mesh '" + name + "'";
        // Stock names are reserved, so a name can't stand for both a stock shape and a list of
        // parts.
        if (stock_mesh_from_name(name)) {
            problems.push_back(where + " takes the name of a stock mesh");
            continue;
        }
        // Entries from earlier calls are still here, so a repeat in another file is found too. The
        // first definition stays untouched.
        if (auto d = defined_in_.find(name); d != defined_in_.end()) {
            problems.push_back(where + " is defined twice (first in " + d->second + ")");
            continue;
        }
        const Json& mesh = it.value();
        if (!mesh.is_object() || !mesh.contains("parts") || !mesh["parts"].is_array() ||
            mesh["parts"].empty()) {
            problems.push_back(where + " needs a non-empty list \"parts\"");
            continue;
        }
        std::vector<MeshPart> parts;
        std::string bad;
        // Stops at the first bad part, so a mesh reports at most one such problem.
        for (size_t i = 0; i < mesh["parts"].size() && bad.empty(); ++i) {
            MeshPart part;
            if (std::string err = read_part(mesh["parts"][i], part); !err.empty())
                bad = where + ": part " + std::to_string(i) + " " + err;
            parts.push_back(std::move(part));
        }
        // One bad part drops the whole mesh. Its name is not recorded, so a later file may still
        // define it.
        if (!bad.empty()) {
            problems.push_back(bad);
            continue;
        }
        // Kept, as a scene's infinite numbers are; lint names each one.
        for (size_t i = 0; i < parts.size(); ++i) {
            const std::string at = where + ": part " + std::to_string(i);
            non_finite("center", parts[i].center, at, problems);
            non_finite("size", parts[i].size, at, problems);
            non_finite("rotation", parts[i].rotation, at, problems);
        }
        // Both maps are filled together and only for accepted meshes, so they hold the same names.
        defined_in_.emplace(name, source);
        meshes_.emplace(name, std::move(parts));
    }
    return problems;
}

const std::vector<MeshPart>* MeshLibrary::find(std::string_view name) const {
    // The map's transparent comparison lets a string_view be looked up without building a string.
    // The pointer returned stays valid through later loads, since they only add entries.
    auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : &it->second;
}

bool MeshLibrary::known(std::string_view name) const {
    return name.empty() || stock_mesh_from_name(name) || find(name);
}

}  // namespace platform
