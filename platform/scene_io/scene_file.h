#pragma once
// Scene files: JSON (comments allowed) under assets/scenes/, one scene each.
//
//   { "objects": [ { "name": "Canvas", "tag": "Untagged", "active": true,
//                    "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//                    "components": [ { "type": "Canvas", "sortingOrder": 1 } ],
//                    "children": [ ... ] } ] }
//
// Component fields sit beside "type" (and the optional "enabled"); object references are paths
// within the scene whose first name is unique in it. A scene loads in two passes: every object
// and component is created, then references are resolved. Any problem names the file, the
// object path and the field, and nothing of the scene is kept.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene_io/field_io.h"

namespace platform {

class Engine;

// Builds the objects of `data` into the engine (which must be building a scene or be ready to
// start the objects itself). `file` is used in messages. An object may take further children from
// another file with "include": "Folder/part.json", a path relative to `include_dir` (the scene
// folder); such parts are not scenes themselves. Returns every problem found.
std::vector<std::string> build_scene(Engine& engine, const Json& data, const std::string& file,
                                     const std::string& include_dir = {});

// Reads and parses a scene file; a parse error names the file (as `shown`, when given), line and
// column.
std::vector<std::string> read_scene_file(const std::string& path, Json& out,
                                         const std::string& shown = {});

// The parsed contents of a scene file, shared: a file read before and not changed since (same
// size and modification time) is not parsed again. Null with the problems in `errors` when the
// file cannot be read or parsed (those are not kept).
std::shared_ptr<const Json> read_scene_file_shared(const std::string& path,
                                                   std::vector<std::string>& errors,
                                                   const std::string& shown = {});

// Parses scene text (comments allowed); a problem names `shown`, with the line and column where
// the JSON library gives them. read_scene_file reads the file, then this.
std::vector<std::string> read_scene_text(std::string_view text, Json& out,
                                         const std::string& shown);

// Registers every *.json directly in `dir` (sub-folders hold included parts) as a scene named after
// the file (without ".json"). Returns the names registered.
std::vector<std::string> register_scene_folder(Engine& engine, const std::string& dir);

// The running scene as data: objects, active flags, components and field values.
Json dump_scene(const Engine& engine);

}  // namespace platform
