// Sprite and clip names in scene data are checked against what the game registered: a name
// nobody registered is a lint problem (it would draw as a plain rectangle or a dot, or play as
// silence), and a registered one is none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/lint.h"
#include "platform/core/engine.h"
#include "platform/scene_io/scene_file.h"

namespace {

constexpr const char* kScene = R"({"objects": [
  {"name": "Known", "components": [
    {"type": "Image", "sprite": "panel"}, {"type": "AudioSource", "clip": "siren"},
    {"type": "MinimapMarker", "icon": "objective"}]},
  {"name": "None", "components": [
    {"type": "Image"}, {"type": "AudioSource"}, {"type": "MinimapMarker"}]},
  {"name": "Unknown", "components": [
    {"type": "Image", "sprite": "panle"}, {"type": "AudioSource", "clip": "sirne"},
    {"type": "MinimapMarker", "icon": "objetcive"}]},
  {"name": "Menu", "components": [
    {"type": "MainMenuUI", "BtnClickClip": "clack"},
    {"type": "LevelSelection", "BtnClickClip": "click", "multipleLockSprite": ["lock", "lokc"]}]}
]})";

TEST(ArtNames, NamesNobodyRegisteredAreLintProblemsAndNoOthers) {
    platform::Engine e;
    const platform::Json data = platform::Json::parse(kScene);
    e.register_scene("Names", [data](platform::Engine& en) {
        std::string s;
        for (auto& x : platform::build_scene(en, data, "scenes/Names.json"))
            s += x + "\n";
        return s;
    });
    std::vector<std::string> named;
    for (const std::string& p : app::LintScene(e, "Names"))
        if (p.find("known") != std::string::npos) named.push_back(p);
    const std::vector<std::string> want = {
        "Names: object Unknown: component Image: sprite 'panle' is not a known sprite (it draws "
        "as a plain rectangle)",
        "Names: object Unknown: component AudioSource: clip 'sirne' is not a known clip (it plays "
        "as silence)",
        "Names: object Unknown: component MinimapMarker: icon 'objetcive' is not a known sprite "
        "(it draws as a dot)",
        "Names: object Menu: component MainMenuUI: BtnClickClip names 'clack', not a known clip",
        "Names: object Menu: component LevelSelection: multipleLockSprite names 'lokc', not a "
        "known sprite",
    };
    EXPECT_EQ(named, want);
}

}  // namespace
