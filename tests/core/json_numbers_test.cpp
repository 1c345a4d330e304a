// JSON text that the library cannot take (bad syntax, numbers beyond double range) is an error
// naming the place and the key, never an exception; numbers beyond float range load as
// infinities, and lint reports every non-finite field value.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/lint.h"
#include "platform/scene_io/json_text.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

struct Numbers : platform::Component {
    float damping = 0;
    double distance = 0;
    platform::Vector3 offset;
    std::vector<float> steps;
    int order = 0;
    uint8_t shade = 0;
    std::vector<int> picks;
    template <class V>
    void fields(V& v) {
        v("damping", damping);
        v("distance", distance);
        v("offset", offset);
        v("steps", steps);
        v("order", order);
        v("shade", shade);
        v("picks", picks);
    }
};
PATROL_COMPONENT(Numbers, t) {}

// For a number out of range the column is the number's first character: in {"gui.width": 1e999}
// that is 15. For a broken word it is the character that breaks it: in "  tru]" that is the
// bracket, column 6. Array elements appear in the key by zero-based index.
TEST(JsonText, EveryFailureNamesLineColumnAndKey) {
    struct Case {
        const char* text;
        size_t line, column;
        const char* key;
        const char* reason;
    } cases[] = {
        {R"({"gui.width": 1e999})", 1, 15, "gui.width", "number overflow parsing '1e999'"},
        {"{\"objects\": [\n  {\"name\": \"A\"},\n  {\"name\": \"B\", \"damping\": -1e999}]}", 3, 28,
         "objects/1/damping", "number overflow"},
        {"[1, 2,\n 3e400]", 2, 2, "2", "number overflow"},
        {"{\"a\": {\"b\": [true,\n  tru]}}", 2, 6, "a/b/1", "syntax error"},
        {"{\"a\": 1,\n\n}", 3, 1, "", "syntax error"},
        {"{\"a\": \"\xff\"}", 1, 8, "a", "invalid string"},
    };
    for (const Case& c : cases) {
        // A value no case could produce, so the last check can tell an untouched document from one
        // reset to null.
        platform::Json doc = 7;
        auto err = platform::parse_json_text(c.text, doc);
        // Must stop the test here, since the lines below dereference err.
        ASSERT_TRUE(err.has_value()) << c.text;
        EXPECT_EQ(err->line, c.line) << c.text;
        EXPECT_EQ(err->column, c.column) << c.text;
        EXPECT_EQ(err->key, c.key) << c.text;
        EXPECT_THAT(err->message, HasSubstr(c.reason)) << c.text;
        EXPECT_THAT(err->message, ::testing::Not(HasSubstr("json.exception"))) << c.text;
        EXPECT_EQ(doc, 7) << "a failed parse leaves the document as it was";
    }
    platform::Json doc;
    // Comments are accepted, and 1e308 still fits a double, whose largest value is about 1.8e308.
    EXPECT_EQ(platform::parse_json_text("// a comment\n{\"a\": 1e308}", doc), std::nullopt);
    EXPECT_EQ(doc["a"], 1e308);
}

// A key is the file's text: one holding a newline or a backslash is named escaped, so the line
// that names it stays one line and reads back unambiguously.
TEST(JsonText, AKeyIsNamedEscaped) {
    nlohmann::json doc;
    const auto err = platform::parse_json_text("{\"a\\nb\\\\c\": {\"x\": 1e999}}", doc);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->key, "a\\nb\\\\c/x");
    EXPECT_EQ(err->what().find('\n'), std::string::npos) << err->what();
}

TEST(JsonText, FloatsBeyondRangeBecomeInfinitiesOfTheirSign) {
    const float inf = std::numeric_limits<float>::infinity();
    // The largest float is about 3.4e38, so 1e39 is past it while an ordinary double.
    EXPECT_EQ(platform::to_float(1e39), inf);
    EXPECT_EQ(platform::to_float(-1e39), -inf);
    EXPECT_EQ(platform::to_float(3.5), 3.5f);
    EXPECT_EQ(platform::to_float(std::numeric_limits<float>::max()),
              std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(platform::to_float(std::nan(""))));
}

class SceneNumbers : public ::testing::Test {
  protected:
    // Registers the scene folder holding one file "N.json" with `text`.
    void scene(const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed before the folder is
        // registered.
        std::ofstream(dir.file("N.json")) << text;
        platform::register_scene_folder(engine, dir.path());
    }
    test_support::TempDir dir;
    platform::Engine engine;
};

TEST_F(SceneNumbers, BeyondFloatRangeLoadsAsInfinityAndLintNamesEachField) {
    scene(R"({"objects": [{"name": "Cam", "position": [0, 1e39, 0], "children": [{"name": "Arm",
        "components": [{"type": "Numbers", "damping": 1e39, "distance": 1e39,
                        "offset": [1, -1e39, 0], "steps": [0.5, -1e39]}]}]}]})");
    ASSERT_EQ(engine.load_scene_now("N", /*start=*/false), "");
    auto* n = engine.FindAny("Arm")->GetComponent<Numbers>();
    EXPECT_EQ(n->damping, std::numeric_limits<float>::infinity());
    EXPECT_EQ(n->distance, 1e39);  // a double field holds it as it is
    EXPECT_EQ(n->offset.y, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(n->steps[1], -std::numeric_limits<float>::infinity());
    // Frees the object n points to, so n must not be used below. Lint gets just the engine and the
    // scene name.
    engine.unload_scene();

    auto problems = app::LintScene(engine, "N");
    // The list is exact: distance is missing because 1e39 is finite in a double field. The y of a
    // vector is reported as index 1.
    EXPECT_THAT(
        problems,
        ::testing::UnorderedElementsAre(
            "N: object Cam: position[1]: not a finite number (inf)",
            "N: object Cam/Arm: component Numbers: field damping: not a finite number (inf)",
            "N: object Cam/Arm: component Numbers: field offset[1]: not a finite number (-inf)",
            "N: object Cam/Arm: component Numbers: field steps[1]: not a finite number (-inf)"));
}

TEST_F(SceneNumbers, BeyondDoubleRangeIsABadFileNamingTheKey) {
    scene(
        "{\"objects\": [\n  {\"name\": \"Arm\",\n   \"components\": [{\"type\": \"Numbers\", "
        "\"damping\": 1e999}]}]}");
    std::string err = engine.load_scene_now("N");
    EXPECT_THAT(err, HasSubstr("scenes/N.json: line 3, column "));
    EXPECT_THAT(err, HasSubstr("\"objects/0/components/0/damping\""));
    EXPECT_THAT(err, HasSubstr("number overflow parsing '1e999'"));
    // A failed load leaves no half-built objects behind.
    EXPECT_TRUE(engine.roots().empty());
}

// An integer field takes the values of its type or the file is bad, naming the file, the object
// and the field: nothing wraps round (2147483648 into an int was -2147483648). A handler's
// argument is an int like any other.
TEST_F(SceneNumbers, IntegersBeyondTheirFieldsTypeAreABadFile) {
    struct Case {
        const char* fields;  // of the Numbers component on object Arm
        const char* error;   // empty: loads
    } cases[] = {
        {R"("order": 2147483647, "shade": 255, "picks": [-2147483648])", ""},
        {R"("order": 2147483648)",
         "N.json: object Arm: component Numbers: field order: expected an integer from "
         "-2147483648 to 2147483647, found 2147483648"},
        {R"("order": -2147483649)", "field order: expected an integer from -2147483648"},
        {R"("order": 18446744073709551615)", "found 18446744073709551615"},
        {R"("shade": 256)", "field shade: expected an integer from 0 to 255, found 256"},
        {R"("shade": -1)", "field shade: expected an integer from 0 to 255, found -1"},
        {R"("picks": [1, 4294967296])", "picks[1]: expected an integer from -2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        scene(std::string(R"({"objects": [{"name": "Arm", "components": [{"type": "Numbers", )") +
              c.fields + "}]}]}");
        const std::string err = engine.load_scene_now("N");
        if (*c.error == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_THAT(err, HasSubstr(c.error));
            EXPECT_TRUE(engine.roots().empty()) << "the scene is not started";
        }
        engine.unload_scene();
    }
    scene(R"({"objects": [{"name": "B", "components": [{"type": "Button", "onClick": [
        {"target": "B", "component": "Button", "handler": "Press", "arg": 2147483648}]}]}]})");
    EXPECT_THAT(
        engine.load_scene_now("N"),
        HasSubstr("object B: component Button: field onClick[0]: field arg: expected an integer "
                  "from -2147483648 to 2147483647, found 2147483648"));
}

}  // namespace
