#pragma once
// Named meshes: groups of stock shapes with colours, read from the JSON files of a folder
// (assets/meshes/*.json), so that a car or a figure needs no modelling tool. Headless: lint
// checks names against it and the window draws from it.
//
//   {"meshes": {"NAME": {"parts": [{"shape": "Cube", "center": [x, y, z], "size": [x, y, z],
//                                   "rotation": [x, y, z], "color": [r, g, b, a], "name":
//                                   "..."}]}}}
//
// Parts lie inside a unit box centred on the origin (-0.5..0.5 on each axis); a renderer stretches
// that box to its own size around its centre. Rotation is Euler degrees (optional); a part
// without a colour takes the material's.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math/math.h"

namespace platform {

enum class StockMesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad };

// "Cube" -> StockMesh::Cube; nullopt for any other name.
std::optional<StockMesh> stock_mesh_from_name(std::string_view name);

struct MeshPart {
    StockMesh shape = StockMesh::Cube;
    Vector3 center;
    Vector3 size = Vector3::one();
    Vector3 rotation;            // Euler degrees
    std::optional<Color> color;  // absent: the material's colour
    std::string name;
};

class MeshLibrary {
  public:
    // Reads every *.json file of `folder` (in name order). Returns the problems: a file that does
    // not parse (its line, column and key, as a scene file's; 1e999 is one), a bad part (naming
    // the file, mesh and part), a name defined twice, a number that is not finite (1e39 reads as
    // an infinity: the mesh is kept). A missing folder is no problem (an empty library). Good
    // meshes are kept even when others are bad.
    std::vector<std::string> LoadFolder(const std::string& folder);
    // Parses one file's text; `source` names it in problems.
    std::vector<std::string> LoadText(const std::string& text, const std::string& source);

    // The parts of a named mesh; null when unknown.
    const std::vector<MeshPart>* find(std::string_view name) const;
    // Whether a renderer's mesh name draws something known: empty, a stock mesh or a named one.
    bool known(std::string_view name) const;
    size_t size() const { return meshes_.size(); }
    // The problem of the first file that could not be read or parsed at all (a bad file, as a
    // bad scene file is), or empty.
    const std::string& first_bad_file() const { return first_bad_file_; }
    const std::map<std::string, std::vector<MeshPart>, std::less<>>& all() const { return meshes_; }

  private:
    std::map<std::string, std::vector<MeshPart>, std::less<>> meshes_;
    std::map<std::string, std::string, std::less<>> defined_in_;
    std::string first_bad_file_;
};

}  // namespace platform
