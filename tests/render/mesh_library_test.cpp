// The named mesh library: good files give their parts, each kind of bad data is one problem that
// names the file and the mesh, and lint reports a renderer whose mesh nobody defines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/game_app.h"
#include "app/lint.h"
#include "platform/core/engine.h"
#include "platform/render/mesh_library.h"
#include "platform/render/render.h"

namespace {

using platform::MeshLibrary;
using platform::StockMesh;

// The first part sets what the second leaves out, so the second shows the defaults: no size and no
// color in the text, only a shape and a rotation.
TEST(MeshLibrary, ReadsPartsWithTheirDefaults) {
    MeshLibrary lib;
    auto problems = lib.LoadText(R"({"meshes": {"car": {"parts": [
        {"shape": "Cube", "center": [0, -0.2, 0], "size": [1, 0.6, 1], "color": [1, 0, 0, 1],
         "name": "body"},
        {"shape": "Cylinder", "rotation": [0, 0, 90]}]}}})",
                                 "meshes/cars.json");
    // The streamed front() is evaluated only when the assertion fails, which is just when the list
    // has an entry; on success the empty list is never touched.
    ASSERT_TRUE(problems.empty()) << problems.front();
    const auto* parts = lib.find("car");
    ASSERT_NE(parts, nullptr);
    // ASSERT rather than EXPECT, because the lines below index both parts and must not run on a
    // shorter list.
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "body");
    EXPECT_FLOAT_EQ((*parts)[0].center.y, -0.2f);
    ASSERT_TRUE((*parts)[0].color.has_value());
    EXPECT_EQ((*parts)[1].shape, StockMesh::Cylinder);
    EXPECT_FLOAT_EQ((*parts)[1].size.x, 1);       // size defaults to the whole unit box
    EXPECT_FALSE((*parts)[1].color.has_value());  // takes the material's colour
    EXPECT_FLOAT_EQ((*parts)[1].rotation.z, 90);
}

// Each row holds exactly one mistake, and the loader must answer with exactly one problem. That
// rules out follow-on complaints about the same mistake as well as silence.
TEST(MeshLibrary, BadDataIsOneProblemNamingFileAndMesh) {
    struct Case {
        const char* text;
        const char* expected;  // a piece of the one problem
    };
    // The rows go from the outside in: the text as JSON, the top-level "meshes" object, the mesh's
    // list of parts, then the keys of a single part. The last row is well formed and fails only on
    // its name, since "Cube" already belongs to a stock mesh.
    const Case cases[] = {
        {"{not json", "not valid JSON"},
        {R"({"shapes": {}})", "needs an object \"meshes\""},
        {R"({"meshes": {"m": {"parts": []}}})", "mesh 'm' needs a non-empty list"},
        {R"({"meshes": {"m": {"parts": [{"size": [1, 1, 1]}]}}})", "part 0 has no shape"},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cone"}]}}})", "unknown shape 'Cone'"},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "size": [1, 1]}]}}})", "size is not"},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "size": [1, -1, 1]}]}}})", "negative"},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "color": [2, 0, 0]}]}}})", "color"},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "colour": [1, 0, 0]}]}}})",
         "unknown key 'colour'"},
        {R"({"meshes": {"Cube": {"parts": [{"shape": "Cube"}]}}})", "name of a stock mesh"},
    };
    for (const Case& c : cases) {
        // A new library for each row, so that the size checked at the end can only come from this
        // row's text.
        MeshLibrary lib;
        auto problems = lib.LoadText(c.text, "meshes/x.json");
        ASSERT_EQ(problems.size(), 1u) << c.text;
        EXPECT_NE(problems[0].find("meshes/x.json"), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(c.expected), std::string::npos) << problems[0];
        // A mesh with a bad part is dropped whole, not kept with the parts that could be read.
        EXPECT_EQ(lib.size(), 0u) << c.text;
    }
}

// A mesh file goes through the scene files' JSON reader: a file it cannot take (1e999 among
// them) is a bad file naming the line, the column and the key; a number beyond float range reads
// as an infinity, keeps its mesh and is named.
TEST(MeshLibrary, NumbersAreCheckedAsInSceneFiles) {
    struct Case {
        const char* text;
        const char* problem;  // the one problem
        // True when the reader refuses the whole text: no mesh is kept and first_bad_file()
        // repeats the problem. False when only a number is wrong: the mesh stays and
        // first_bad_file() is empty.
        bool bad_file;
    };
    // 1e999 is too large even for a double, so parsing itself fails; 1e39 fits a double but not a
    // float (at most about 3.4e38), so it becomes an infinity with its sign. Columns count from 1
    // on the line after the \n: in the first row two spaces and {"shape": "Cube", "size": [1, fill
    // columns 1 to 32, which puts 1e999 at column 33.
    const Case cases[] = {
        {"{\"meshes\": {\"m\": {\"parts\": [\n  {\"shape\": \"Cube\", \"size\": [1, 1e999, 1]}]}}}",
         "meshes/x.json: line 2, column 33: not valid JSON at \"meshes/m/parts/0/size/1\": number "
         "overflow parsing '1e999'",
         true},
        {"{\"meshes\": {\"m\": {\"parts\": [\n  {\"shape\": \"Cube\",, }]}}}",
         "meshes/x.json: line 2, column 20: not valid JSON at \"meshes/m/parts/0\": syntax error",
         true},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "center": [0, -1e39, 0]}]}}})",
         "meshes/x.json: mesh 'm': part 0: center[1]: not a finite number (-inf)", false},
        {R"({"meshes": {"m": {"parts": [{"shape": "Cube", "rotation": [1e39, 0, 0]}]}}})",
         "meshes/x.json: mesh 'm': part 0: rotation[0]: not a finite number (inf)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MeshLibrary lib;
        auto problems = lib.LoadText(c.text, "meshes/x.json");
        ASSERT_EQ(problems.size(), 1u);
        // rfind with position 0 can match only at the start, so the problem must begin with the
        // expected text but may go on after it, as a parser's own wording does.
        EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        EXPECT_EQ(lib.first_bad_file(), c.bad_file ? problems[0] : "");
        EXPECT_EQ(lib.size(), c.bad_file ? 0u : 1u);
    }
}

// The second file repeats "m" with another shape and adds "n". The shape found afterwards tells
// which definition of "m" was kept, and "n" shows that the clash does not cost the rest of its
// file.
TEST(MeshLibrary, NameDefinedTwiceAcrossFilesKeepsTheFirst) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "patrol-meshes-test";
    // The folder name is fixed, and a failed ASSERT below returns before the clean-up at the end,
    // so files of an earlier run may still be here.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before LoadFolder reads them.
    std::ofstream(dir / "a.json") << R"({"meshes": {"m": {"parts": [{"shape": "Cube"}]}}})";
    std::ofstream(dir / "b.json") << R"({"meshes": {"m": {"parts": [{"shape": "Sphere"}]},
                                         "n": {"parts": [{"shape": "Quad"}]}}})";
    std::ofstream(dir / "notes.txt") << "not a mesh file";
    MeshLibrary lib;
    auto problems = lib.LoadFolder(dir.string());
    // One problem in all: the clash. notes.txt adds none, so files of other kinds may lie in the
    // folder.
    ASSERT_EQ(problems.size(), 1u);
    // The message names the file as meshes/a.json although the folder on disk has another name.
    EXPECT_NE(problems[0].find("defined twice (first in meshes/a.json)"), std::string::npos)
        << problems[0];
    EXPECT_EQ(lib.find("m")->front().shape, StockMesh::Cube);
    EXPECT_TRUE(lib.known("n"));
    // An empty name and the stock names count as known without any file defining them; only a name
    // like "q" is unknown.
    EXPECT_TRUE(lib.known(""));
    EXPECT_TRUE(lib.known("Capsule"));
    EXPECT_FALSE(lib.known("q"));
    // A folder that does not exist is no problem, just a library without meshes of its own.
    EXPECT_TRUE(MeshLibrary().LoadFolder((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

TEST(MeshLibrary, ShippedLibraryLoadsAndLintFlagsAnUnknownMesh) {
    MeshLibrary lib;
    auto problems = lib.LoadFolder(app::default_assets_dir() + "/meshes");
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (const char* name : {"knight_body", "mage_body", "mage_staff", "rogue_body"})
        EXPECT_TRUE(lib.known(name)) << name;

    platform::Engine e;
    // Two renderers with good names, one from the library and one stock, and two with bad ones.
    // The last is a SkinnedMeshRenderer, so lint has to look at both kinds of renderer.
    e.register_scene("Meshes", [](platform::Engine& eng) {
        eng.CreateObject("Good").AddComponent<platform::MeshRenderer>()->mesh = "knight_body";
        eng.CreateObject("Stock").AddComponent<platform::MeshRenderer>()->mesh = "Cylinder";
        eng.CreateObject("Bad").AddComponent<platform::MeshRenderer>()->mesh = "no_such_mesh";
        eng.CreateObject("Skin").AddComponent<platform::SkinnedMeshRenderer>()->mesh = "typo_body";
        return std::string();
    });
    auto lint = app::LintScene(e, "Meshes", &lib);
    // Exactly two findings, in the order the objects were created; a third would mean that a good
    // name was flagged. ASSERT, because both entries are indexed below.
    ASSERT_EQ(lint.size(), 2u);
    EXPECT_NE(lint[0].find("object Bad"), std::string::npos) << lint[0];
    EXPECT_NE(lint[0].find("'no_such_mesh'"), std::string::npos) << lint[0];
    EXPECT_NE(lint[1].find("'typo_body'"), std::string::npos) << lint[1];
}

}  // namespace
