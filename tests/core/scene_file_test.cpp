// Scene files: fields reach components through the registry, and every kind of bad data is
// reported with the file, the object path and the field, leaving nothing of the scene behind.

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "tests/core/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace coretest {
namespace {

using platform::GameObject;

// Builds small scenes from JSON text or from files in a temporary folder, then checks either the
// objects that came out or the error text. One component carries a field of every kind the tests
// load, and another fails its load check unconditionally. Errors travel as strings: build_scene
// returns a list, the scene callback joins it with newlines, and load_scene_now hands the result
// back, so an empty string means success. The two table-driven tests make a fresh engine per case.
enum class Mode { Walk, Run };
constexpr platform::EnumName<Mode> kModeNames[] = {{Mode::Walk, "Walk"}, {Mode::Run, "Run"}};
inline std::span<const platform::EnumName<Mode>> enum_names(Mode) {
    return kModeNames;
}

struct Span {
    float lo = 0, hi = 1;
    // A nested record: the JSON gives it as an object of its own, such as {"lo": -1, "hi": 2}, and
    // a key not listed here, such as "mid", is an error on the outer field span.
    template <class V>
    void fields(V& v) {
        v("lo", lo);
        v("hi", hi);
    }
};

struct Everything : platform::Component {
    int count = 0;
    float speed = 0;
    bool flag = false;
    std::string label;
    Mode mode = Mode::Walk;
    platform::Vector3 where;
    Span span;
    platform::Ref<GameObject> other;
    std::vector<platform::Ref<GameObject>> list;
    // The visitor gets the members by reference, so a loading visitor can write through them. The
    // strings are the keys used in scene files and in the dump, whatever the members are called.
    template <class V>
    void fields(V& v) {
        v("count", count);
        v("speed", speed);
        v("flag", flag);
        v("label", label);
        v("mode", mode);
        v("where", where);
        v("span", span);
        v("other", other);
        v("list", list);
    }
};
PATROL_COMPONENT(Everything, t) {}

struct Picky : platform::Component {
    // Adds its message whatever the object holds, so the failure comes from the check and not from
    // a bad field. The expected text shows the file, object path and component put in front of it.
    void CheckLoaded(std::vector<std::string>& problems) const override {
        problems.push_back("needs a friend");
    }
};
PATROL_COMPONENT(Picky, t) {}

class SceneFileTest : public EngineTest {
  protected:
    std::string load(const std::string& text) {
        platform::Json data = platform::Json::parse(text, nullptr, true, true);
        // The callback owns a copy of the parsed data, because the engine keeps the callback after
        // this function and its locals are gone.
        engine.register_scene("T", [data](platform::Engine& e) {
            std::string s;
            for (auto& x : platform::build_scene(e, data, "scenes/T.json"))
                s += x + "\n";
            return s;
        });
        return engine.load_scene_now("T");
    }
};

TEST_F(SceneFileTest, EveryKindOfFieldLoads) {
    // Holder refers to Target and Target/Child, which stand after it in the list, so references
    // can't be resolved while objects are read one at a time in order.
    std::string err = load(R"({"objects": [
        {"name": "Holder", "tag": "Player", "position": [1, 2, 3], "rotation": [0, 90, 0],
         "components": [{"type": "Everything", "count": 3, "speed": 1.5, "flag": true,
                         "label": "hi", "mode": "Run", "where": [4, 5, 6],
                         "span": {"lo": -1, "hi": 2}, "other": "Target/Child",
                         "list": ["Target", "Target/Child"]}]},
        {"name": "Target", "active": false, "children": [{"name": "Child"}]}
    ]})");
    ASSERT_EQ(err, "");
    GameObject* h = engine.Find("Holder");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->tag(), "Player");
    EXPECT_NEAR(h->transform().position().y, 2, 1e-6);
    EXPECT_NEAR(h->transform().eulerAngles().y, 90, 1e-3);
    auto* c = h->GetComponent<Everything>();
    EXPECT_EQ(c->count, 3);
    EXPECT_FLOAT_EQ(c->speed, 1.5f);
    EXPECT_TRUE(c->flag);
    EXPECT_EQ(c->label, "hi");
    EXPECT_EQ(c->mode, Mode::Run);
    EXPECT_FLOAT_EQ(c->where.z, 6);
    EXPECT_FLOAT_EQ(c->span.lo, -1);
    EXPECT_EQ(c->other.get(), engine.FindAny("Target/Child"));
    ASSERT_EQ(c->list.size(), 2u);
    EXPECT_EQ(c->list[0].get(), engine.FindAny("Target"));
    EXPECT_FALSE(engine.FindAny("Target")->activeSelf());
}

TEST_F(SceneFileTest, BadDataNamesTheFileObjectAndFieldAndLoadsNothing) {
    struct Case {
        const char* what;
        const char* component;  // one component of object "Root/Obj"
        const char* expected;   // the message
    } cases[] = {
        {"unknown type", R"({"type": "Nope"})",
         "scenes/T.json: object Root/Obj: unknown component type 'Nope'"},
        {"unknown field", R"({"type": "Everything", "cuont": 1})",
         "scenes/T.json: object Root/Obj: component Everything: unknown field 'cuont'"},
        {"enum value", R"({"type": "Everything", "mode": "Fly"})",
         "scenes/T.json: object Root/Obj: component Everything: field mode:"},
        {"wrong type", R"({"type": "Everything", "count": "three"})",
         "scenes/T.json: object Root/Obj: component Everything: field count:"},
        {"dangling reference", R"({"type": "Everything", "other": "Nowhere"})",
         "scenes/T.json: object Root/Obj: component Everything: field other:"},
        {"ambiguous reference", R"({"type": "Everything", "other": "Twin"})",
         "scenes/T.json: object Root/Obj: component Everything: field other:"},
        {"bad record field", R"({"type": "Everything", "span": {"lo": 1, "mid": 2}})",
         "scenes/T.json: object Root/Obj: component Everything: field span"},
        {"load check", R"({"type": "Picky"})",
         "scenes/T.json: object Root/Obj: component Picky: needs a friend"},
    };
    for (const Case& c : cases) {
        // A fresh engine has no roots and no scene, so the checks at the end of the loop see what
        // this load alone left.
        platform::Engine e;
        // Two roots named Twin stand beside every case; they matter just to the one that refers to
        // "Twin", where the name fits both objects and can't be resolved.
        std::string text = std::string(R"({"objects": [{"name": "Twin"}, {"name": "Twin"},
            {"name": "Root", "children": [{"name": "Obj", "components": [)") +
                           c.component + "]}]}]}";
        platform::Json data = platform::Json::parse(text);
        e.register_scene("T", [data](platform::Engine& en) {
            std::string s;
            for (auto& x : platform::build_scene(en, data, "scenes/T.json"))
                s += x + "\n";
            return s;
        });
        std::string err = e.load_scene_now("T");
        // A substring match: texts ending in "field count:" fix the place of the error and leave
        // the wording after it free. The span case has no colon, so a longer path also fits.
        EXPECT_NE(err.find(c.expected), std::string::npos)
            << c.what << "\n  got: " << err << "\n  want: " << c.expected;
        EXPECT_TRUE(e.roots().empty()) << c.what << ": a half-loaded scene was kept";
        EXPECT_NE(e.scene_name(), "T") << c.what;
    }
}

TEST_F(SceneFileTest, ObjectLevelMistakes) {
    struct Case {
        const char* what;
        const char* objects;
        const char* expected;
    } cases[] = {
        {"no name", R"([{"tag": "x"}])", "has no \"name\""},
        {"unknown key", R"([{"name": "A", "colour": 1}])", "object A: unknown key 'colour'"},
        {"bad position", R"([{"name": "A", "position": [1, 2]}])", "object A"},
        {"components not a list", R"([{"name": "A", "components": {}}])", "must be a list"},
    };
    for (const Case& c : cases) {
        platform::Engine e;
        platform::Json data =
            platform::Json::parse(std::string(R"({"objects": )") + c.objects + "}");
        auto errors = platform::build_scene(e, data, "scenes/T.json");
        std::string all;
        for (auto& x : errors)
            all += x + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << c.what << ": " << all;
    }
}

TEST_F(SceneFileTest, FilesParseWithCommentsReportLinesAndIncludeParts) {
    test_support::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir.path()) / "Main");
    auto write = [&](const std::string& rel, const std::string& text) {
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // the text is written out before anything reads it.
        std::ofstream(fs::path(dir.path()) / rel) << text;
    };
    // The include puts Inner below Root, giving Root/Inner, and User refers to it by its bare name
    // although it comes from another file.
    write("Main.json", R"(// a comment
        {"objects": [{"name": "Root", "include": "Main/part.json"},
                     {"name": "User", "components": [{"type": "Everything", "other": "Inner"}]}]})");
    write("Main/part.json", R"({"objects": [{"name": "Inner"}]})");
    write("Broken.json", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}");
    write("BadPart.json", R"({"objects": [{"name": "Root", "include": "Main/missing.json"}]})");
    write("Escape.json", R"({"objects": [{"name": "Root", "include": "../Main.json"}]})");

    auto names = platform::register_scene_folder(engine, dir.path());
    // Main/part.json is not among the names: a file in the subfolder is a part, not a scene.
    // Broken is listed, so a syntax error shows up at load and doesn't stop registration.
    EXPECT_EQ(names, (std::vector<std::string>{"BadPart", "Broken", "Escape", "Main"}));

    ASSERT_EQ(engine.load_scene_now("Main"), "");
    GameObject* inner = engine.Find("Root/Inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(engine.Find("User")->GetComponent<Everything>()->other.get(), inner);

    std::string broken = engine.load_scene_now("Broken");
    EXPECT_NE(broken.find("scenes/Broken.json"), std::string::npos) << broken;
    EXPECT_NE(broken.find("line 2"), std::string::npos) << broken;
    EXPECT_NE(engine.load_scene_now("BadPart").find("include 'Main/missing.json' cannot be read"),
              std::string::npos);
    EXPECT_NE(engine.load_scene_now("Escape").find("inside the scene folder"), std::string::npos);
}

TEST_F(SceneFileTest, AFileIsParsedOnceUntilItChangesAndAnEditedPartIsReadAgain) {
    test_support::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(dir.path()) / "Main");
    const fs::path part = fs::path(dir.path()) / "Main/part.json";
    auto write = [&](const fs::path& p, const std::string& text) {
        std::ofstream(p, std::ios::trunc) << text;
    };
    write(fs::path(dir.path()) / "Main.json",
          R"({"objects": [{"name": "Root", "include": "Main/part.json"}]})");
    // AAAA and BBBB have equal length, so the first edit leaves the file size as it was and the
    // time has to give it away.
    write(part, R"({"objects": [{"name": "AAAA"}]})");
    platform::register_scene_folder(engine, dir.path());

    std::vector<std::string> errors;
    auto first = platform::read_scene_file_shared(part.string(), errors);
    ASSERT_TRUE(first) << errors.front();
    EXPECT_EQ(platform::read_scene_file_shared(part.string(), errors), first) << "not parsed again";
    ASSERT_EQ(engine.load_scene_now("Main"), "");
    EXPECT_NE(engine.Find("Root/AAAA"), nullptr);

    // Same size, later time; then another size: each edit is seen by the next load.
    write(part, R"({"objects": [{"name": "BBBB"}]})");
    // Two writes in quick succession can get the same file time, so it is moved on by hand.
    fs::last_write_time(part, fs::last_write_time(part) + std::chrono::seconds(2));
    // Main.json itself is unchanged; the load has to notice the edit in the file it includes.
    ASSERT_EQ(engine.load_scene_now("Main"), "");
    EXPECT_NE(engine.Find("Root/BBBB"), nullptr);
    write(part, R"({"objects": [{"name": "Longer"}]})");
    // Writing resets the file time to the present, so the offset must exceed the last one: now + 4
    // s is later than the earlier write + 2 s, where a smaller step could land on or before it.
    fs::last_write_time(part, fs::last_write_time(part) + std::chrono::seconds(4));
    ASSERT_EQ(engine.load_scene_now("Main"), "");
    EXPECT_NE(engine.Find("Root/Longer"), nullptr);
    EXPECT_EQ(engine.Find("Root/BBBB"), nullptr);

    // A file broken by an edit is reported, not answered from what was read before.
    write(part, R"({"objects": [{"name": "Longer",,}]})");
    fs::last_write_time(part, fs::last_write_time(part) + std::chrono::seconds(6));
    // The error names the part that failed to parse, not the Main.json that includes it.
    EXPECT_NE(engine.load_scene_now("Main").find("scenes/Main/part.json"), std::string::npos);
}

TEST_F(SceneFileTest, DumpShowsObjectsActiveFlagsAndFieldValues) {
    ASSERT_EQ(load(R"({"objects": [{"name": "A", "active": false,
        "components": [{"type": "Everything", "count": 9, "other": "B"}]}, {"name": "B"}]})"),
              "");
    platform::Json dump = platform::dump_scene(engine);
    const platform::Json& a = dump["objects"][0];
    EXPECT_EQ(a["name"], "A");
    EXPECT_EQ(a["active"], false);
    EXPECT_EQ(a["components"][0]["count"], 9);
    // The reference is dumped as the path a scene file would give; for a root object that is its
    // name.
    EXPECT_EQ(a["components"][0]["other"], "B");
}

}  // namespace
}  // namespace coretest
