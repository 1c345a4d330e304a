/*
 * Turns scene JSON into engine objects and a running scene back into JSON. A registered scene
 * callback fetches the parsed document through a shared cache and hands it to a Builder, which
 * creates objects depth first while its LoadContext gathers errors and references. References are
 * bound once all objects exist, and components check themselves after that; each of these later
 * steps needs an error list that is still empty. Loading problems travel as lists of strings,
 * where an empty list means success. Dumping is a separate recursive walk over the live objects.
 */
#include "platform/scene_io/scene_file.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/core/engine.h"
#include "platform/scene_io/json_text.h"

namespace platform {

namespace {

// Joins with a newline between entries and none at the ends: {"a", "b"} gives "a\nb". An empty
// list gives an empty string, which is what a scene callback returns when it has no errors.
std::string join_errors(const std::vector<std::string>& errors) {
    std::string s;
    for (auto& e : errors)
        s += (s.empty() ? "" : "\n") + e;
    return s;
}

// The keys an object of a scene file may have, each with its slot in ObjectKeys.
enum ObjectKey {
    kName,
    kTag,
    kActive,
    kPosition,
    kRotation,
    kScale,
    kComponents,
    kChildren,
    kInclude,
    // Must stay last, because its value is the number of keys before it and sizes both the name
    // table and the slots in Builder::object.
    kObjectKeyCount
};
// Indexed by ObjectKey, so the order must match the enum. A name left out at the end would be an
// empty view, and object_key would then accept the key "".
constexpr std::string_view kObjectKeyNames[kObjectKeyCount] = {
    "name", "tag", "active", "position", "rotation", "scale", "components", "children", "include"};

// Exact, case-sensitive match: "scale" gives 5, "Scale" gives -1. Callers report -1 as an unknown
// key.
int object_key(std::string_view key) {
    for (int k = 0; k < kObjectKeyCount; ++k)
        if (kObjectKeyNames[k] == key) return k;
    return -1;
}

// Serves one load. Errors, references and the component list pile up in its members and are not
// cleared, so each build needs a fresh Builder.
class Builder {
  public:
    Builder(Engine& e, const std::string& file, std::string include_dir)
        : engine_(e), include_dir_(std::move(include_dir)) {
        // The file name is held twice: ctx_.file for messages written before an object has a
        // Place, file_ for the Places themselves. include() must switch and restore both together.
        ctx_.file = file;
        file_ = &files_.emplace_back(file);
    }

    std::vector<std::string> build(const Json& data) {
        auto objects = data.is_object() ? data.find("objects") : data.end();
        // Without an "objects" list there is nothing to walk, so this error ends the load before
        // any object is created.
        if (!data.is_object() || objects == data.end() || !objects->is_array()) {
            ctx_.errors.push_back(ctx_.file + ": expected an object with an \"objects\" list");
            return ctx_.errors;
        }
        // A stray key is recorded but does not stop the walk, so one load can report many
        // problems. "about" is accepted and ignored.
        for (auto it = data.begin(); it != data.end(); ++it)
            if (it.key() != "objects" && it.key() != "about")
                ctx_.errors.push_back(ctx_.file + ": unknown key '" + it.key() + "'");
        for (const Json& o : *objects)
            object(o, nullptr);
        // A reference may name an object that comes later in the file, so binding waits for the
        // whole tree. It is skipped after errors, since an object that was not built would also
        // show up as a broken reference. check_loaded comes last, when all references are bound.
        if (ctx_.errors.empty()) resolve();
        if (ctx_.errors.empty()) check_loaded();
        return ctx_.errors;
    }

  private:
    void object(const Json& j, GameObject* parent) {
        // One pass over the keys finds every part the object has.
        const Json* part[kObjectKeyCount] = {};
        bool unknown = false;
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it) {
                int k = object_key(it.key());
                if (k >= 0)
                    part[k] = &it.value();
                else
                    unknown = true;
            }
        }
        // An entry that is not a JSON object also ends here, as its slots are all still null. It
        // has no Place yet, so the message names the parent instead, and the entry's whole subtree
        // is skipped.
        if (!part[kName] || !part[kName]->is_string()) {
            ctx_.errors.push_back(ctx_.file + ": object under '" +
                                  (parent ? parent->transform().path() : "(root)") +
                                  "' has no \"name\"");
            return;
        }
        GameObject& o = engine_.CreateObject(part[kName]->get_ref<const std::string&>(), parent);
        const Place where(*file_, o);
        // Unknown keys need a second pass, because reporting them takes a Place and that needs the
        // created object.
        if (unknown)
            for (auto it = j.begin(); it != j.end(); ++it)
                if (object_key(it.key()) < 0) ctx_.error(where, "unknown key '" + it.key() + "'");

        // The object's own settings go through the same reader as component fields.
        FieldLoader own(j, ctx_, where);
        // These starting values stand for keys that are absent: active is true and scale is (1, 1,
        // 1). The tag starts from what the new object already has and is written back only when
        // the key is given.
        std::string tag = o.tag();
        bool active = true;
        Vector3 pos, scale = Vector3::one();
        Quaternion rot;
        if (part[kTag]) own.read_value("tag", *part[kTag], tag);
        if (part[kActive]) own.read_value("active", *part[kActive], active);
        if (part[kPosition]) own.read_value("position", *part[kPosition], pos);
        if (part[kRotation]) own.read_value("rotation", *part[kRotation], rot);
        if (part[kScale]) own.read_value("scale", *part[kScale], scale);
        if (part[kTag]) o.set_tag(std::move(tag));
        o.SetActive(active);
        o.transform().set_localPosition(pos);
        o.transform().set_localRotation(rot);
        o.transform().set_localScale(scale);

        if (const Json* comps = part[kComponents]) {
            if (!comps->is_array()) {
                ctx_.error(where, "\"components\" must be a list");
            } else {
                for (const Json& c : *comps)
                    component(o, c, where);
            }
        }
        if (const Json* kids = part[kChildren]) {
            if (!kids->is_array()) {
                ctx_.error(where, "\"children\" must be a list");
            } else {
                for (const Json& c : *kids)
                    object(c, &o);
            }
        }
        // Comes after the inline children, so included objects are created behind them under the
        // same parent.
        if (part[kInclude]) include(*part[kInclude], o, where);
    }

    // More children from another file of the scene folder, so that large scenes can be split
    // (one file per level of the gameplay scene). Messages name the included file.
    void include(const Json& value, GameObject& parent, const Place& where) {
        // build_scene's default include_dir is empty, so callers that leave it out get this error
        // for any include.
        if (!value.is_string() || include_dir_.empty()) {
            ctx_.error(where, "\"include\" must name a file of the scene folder");
            return;
        }
        const std::string& rel = value.get_ref<const std::string&>();
        // The ".." test looks anywhere in the text: "Level/part.json" passes, "../part.json" is
        // refused, and so is "a..b.json".
        if (rel.empty() || rel.front() == '/' || rel.find("..") != std::string::npos) {
            ctx_.error(where, "\"include\" must be a path inside the scene folder: '" + rel + "'");
            return;
        }
        // Stops a file that includes itself, directly or through others. The scene file is at
        // depth 0, so a chain of eight included files is accepted and an include in the eighth is
        // refused.
        if (include_depth_ >= 8) {
            ctx_.error(where, "includes nested too deeply at '" + rel + "'");
            return;
        }
        std::vector<std::string> errors;
        auto shared = read_scene_file_shared(include_dir_ + "/" + rel, errors, "scenes/" + rel);
        if (!shared) {
            // Tells a missing file from one that failed to read or parse; in the second case the
            // reader's own message already names the file.
            bool missing = !std::filesystem::exists(include_dir_ + "/" + rel);
            ctx_.error(where, missing ? "include '" + rel + "' cannot be read" : errors.front());
            return;
        }
        const Json& data = *shared;
        // From here on messages name the included file. The outer names are kept in locals and put
        // back at the end, so nested includes unwind like a stack.
        std::string outer = std::exchange(ctx_.file, "scenes/" + rel);
        const std::string* outer_file = std::exchange(file_, &files_.emplace_back(ctx_.file));
        auto objects = data.is_object() ? data.find("objects") : data.end();
        if (!data.is_object() || objects == data.end() || !objects->is_array()) {
            ctx_.errors.push_back(ctx_.file + ": expected an object with an \"objects\" list");
        } else {
            ++include_depth_;
            for (const Json& o : *objects)
                object(o, &parent);
            --include_depth_;
        }
        ctx_.file = std::move(outer);
        file_ = outer_file;
    }

    // Creates the component, loads its fields, then attaches it. Field errors do not prevent
    // attaching, so the remaining components and children are still checked in the same load.
    void component(GameObject& o, const Json& c, const Place& where) {
        auto type_it = c.is_object() ? c.find("type") : c.end();
        if (!c.is_object() || type_it == c.end() || !type_it->is_string()) {
            ctx_.error(where, "a component without a \"type\"");
            return;
        }
        const std::string& type = type_it->get_ref<const std::string&>();
        const TypeInfo* t = registry().find(type);
        if (!t) {
            ctx_.error(where, "unknown component type '" + type + "'");
            return;
        }
        const Place cwhere(where, t->name);
        std::unique_ptr<Component> comp = t->create();
        FieldLoader loader(c, ctx_, cwhere);
        if (t->load) t->load(*comp, loader);
        bool enabled = true;
        loader("enabled", enabled);
        // "type" is listed by hand because it was taken straight from the JSON and not through the
        // loader.
        for (auto& k : loader.unknown_keys({"type"}))
            ctx_.error(cwhere, "unknown field '" + k + "'");
        // Ownership passes to the object here and `comp` becomes null, so later steps use the
        // returned pointer.
        Component* attached = o.attach(std::move(comp), *t);
        attached->set_enabled(enabled);
        // Keeps the id, not the pointer, so check_loaded can look the component up again and skip
        // one that is gone.
        built_.push_back({attached->id(), file_});
    }

    void check_loaded() {
        std::vector<std::string> problems;
        for (size_t i = 0; i < built_.size(); ++i) {
            auto& [id, file] = built_[i];
            Component* c = engine_.component(id);
            if (!c) continue;
            problems.clear();
            c->CheckLoaded(problems);
            if (problems.empty()) continue;
            const Place object(*file, c->gameObject());
            const Place where(object, c->type().name);
            for (auto& p : problems)
                ctx_.error(where, p);
        }
    }

    // Binds the references recorded while building. One failure does not stop the loop, so all bad
    // references are reported together.
    void resolve() {
        const size_t n = ctx_.refs.size();
        for (size_t i = 0; i < n; ++i) {
            auto& r = ctx_.refs[i];
            const std::string_view path = ctx_.path_of(r);
            int matches = 0;
            GameObject* target = engine_.FindAny(path, &matches);
            // Tested before the null check, so a duplicate name is reported as ambiguous and not
            // as missing. For "Canvas/Title" the message names "Canvas"; without a slash, find
            // gives npos and substr returns the whole path.
            if (matches > 1) {
                size_t slash = path.find('/');
                ctx_.error(ctx_.place_of(r), "reference '" + std::string(path) +
                                                 "' is ambiguous: " + std::to_string(matches) +
                                                 " objects are named '" +
                                                 std::string(path.substr(0, slash)) + "'");
                continue;
            }
            if (!target) {
                ctx_.error(ctx_.place_of(r),
                           "reference '" + std::string(path) + "' names no object of the scene");
                continue;
            }
            // bind answers with an empty string on success, otherwise with the text of the
            // problem.
            std::string err = r.bind(*target);
            if (!err.empty()) ctx_.error(ctx_.place_of(r), err);
        }
    }

    Engine& engine_;
    std::string include_dir_;
    int include_depth_ = 0;
    // The names of the files read so far, for messages: a deque, so the places that point at
    // them stay valid.
    std::deque<std::string> files_;
    const std::string* file_ = nullptr;  // the file being read
    // Each component with the file it came from, for the checks made once all is built.
    std::vector<std::pair<Id, const std::string*>> built_;
    LoadContext ctx_;
};

}  // namespace

// The builder removes nothing when errors come up, so objects created before an error are not
// undone by this call.
std::vector<std::string> build_scene(Engine& engine, const Json& data, const std::string& file,
                                     const std::string& include_dir) {
    return Builder(engine, file, include_dir).build(data);
}

std::vector<std::string> read_scene_file(const std::string& path, Json& out,
                                         const std::string& shown) {
    const std::string& name = shown.empty() ? path : shown;
    std::ifstream in(path);
    if (!in) return {name + ": cannot be read"};
    std::stringstream ss;
    ss << in.rdbuf();
    return read_scene_text(ss.str(), out, name);
}

// On a hit `errors` is left untouched; on a miss it is replaced by the result of the read. The key
// is the path as spelled, without `shown`, so two spellings of one file are kept separately.
std::shared_ptr<const Json> read_scene_file_shared(const std::string& path,
                                                   std::vector<std::string>& errors,
                                                   const std::string& shown) {
    namespace fs = std::filesystem;
    struct Kept {
        fs::file_time_type time;
        std::uintmax_t size = 0;
        std::shared_ptr<const Json> data;
    };
    // Static, so all callers in the process share one cache. Entries are not evicted, but a
    // changed file replaces its own.
    static std::mutex mutex;
    static std::unordered_map<std::string, Kept> kept;
    std::error_code ec1, ec2;
    // Taken before the read: if the file changes in between, the new contents are stored under the
    // old stamp, and the next call sees the difference and reads again. The error_code forms
    // report a missing file without throwing, and the cache is then bypassed.
    const fs::file_time_type time = fs::last_write_time(path, ec1);
    const std::uintmax_t size = fs::file_size(path, ec2);
    const bool known = !ec1 && !ec2;
    if (known) {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = kept.find(path);
        if (it != kept.end() && it->second.time == time && it->second.size == size)
            return it->second.data;
    }
    // Parsing happens outside the lock, so a slow file does not hold up other readers. Two threads
    // may parse the same file at once; the later one's document is kept and both remain valid.
    auto data = std::make_shared<Json>();
    errors = read_scene_file(path, *data, shown);
    if (!errors.empty()) return nullptr;
    if (known) {
        std::lock_guard<std::mutex> lock(mutex);
        kept[path] = {time, size, data};
    }
    return data;
}

std::vector<std::string> read_scene_text(std::string_view text, Json& out,
                                         const std::string& shown) {
    // Every failure of the JSON library, a number beyond double range too, names the place.
    if (auto err = parse_json_text(std::string(text), out))
        return {shown + ": line " + std::to_string(err->line) + ", column " +
                std::to_string(err->column) + ": " + err->what()};
    return {};
}

std::vector<std::string> register_scene_folder(Engine& engine, const std::string& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error code, a folder that cannot be opened yields no entries, so the result is an
    // empty list and not an exception.
    for (auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified; sorting makes the registration order and the returned names
    // repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
        std::string name = p.stem().string();
        std::string file = p.string();
        std::string shown = "scenes/" + p.filename().string();
        std::string folder = p.parent_path().string();
        // Captures copies, since the loop's strings end with each turn. The file is looked up when
        // the callback runs, so an edit made after registration is picked up at the next load.
        engine.register_scene(name, [file, shown, folder](Engine& e) -> std::string {
            std::vector<std::string> errors;
            auto data = read_scene_file_shared(file, errors, shown);
            // When reading failed, `errors` already holds the reason and must not be overwritten.
            if (data) errors = build_scene(e, *data, shown, folder);
            return join_errors(errors);
        });
        names.push_back(name);
    }
    return names;
}

namespace {
// The parent's state is handed down the recursion. Under an inactive parent, a child that is
// itself active gets "active" true and "activeInHierarchy" false.
Json dump_object(GameObject& o, bool parent_active) {
    bool active = parent_active && o.activeSelf();
    Json j;
    j["name"] = o.name();
    j["tag"] = o.tag();
    j["active"] = o.activeSelf();
    j["activeInHierarchy"] = active;
    Vector3 p = o.transform().localPosition();
    j["position"] = Json::array({p.x, p.y, p.z});
    Vector3 e = o.transform().localEulerAngles();
    j["rotation"] = Json::array({e.x, e.y, e.z});
    Json comps = Json::array();
    for (auto& c : o.components()) {
        Json cj = Json::object();
        cj["type"] = c->type().name;
        // Written only when false, matching the loader, which takes a missing "enabled" as true.
        if (!c->enabled()) cj["enabled"] = false;
        if (c->type().dump) {
            FieldDumper d(cj);
            c->type().dump(*c, d);
        }
        comps.push_back(cj);
    }
    if (!comps.empty()) j["components"] = comps;
    Json kids = Json::array();
    // Skipping a destroyed child leaves out its whole subtree too.
    for (Transform* t : o.transform().children())
        if (!t->gameObject().destroyed()) kids.push_back(dump_object(t->gameObject(), active));
    if (!kids.empty()) j["children"] = kids;
    return j;
}
}  // namespace

// Roots have no parent to switch them off, so they start from true. The array is made explicitly,
// so an empty scene gives [] and not null. The output holds keys that Builder reports as unknown,
// such as "scene" and "activeInHierarchy", so it cannot be loaded back as it stands.
Json dump_scene(const Engine& engine) {
    Json objs = Json::array();
    for (GameObject* r : engine.roots())
        if (!r->destroyed()) objs.push_back(dump_object(*r, true));
    return Json{{"scene", engine.scene_name()}, {"objects", objs}};
}

}  // namespace platform
