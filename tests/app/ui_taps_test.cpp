// Every button of every shipped screen, tapped by position at each screen shape, takes the tap;
// and lint's layout checks name the buttons that a player could not tap.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/game_app.h"
#include "app/lint.h"
#include "app/ui_checks.h"
#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/input.h"
#include "platform/ui/layout.h"
#include "platform/ui/touch_controls.h"
#include "platform/ui/ui.h"
#include "platform/world/minimap.h"
#include "progress/preferences.h"

namespace {

platform::GameObject* find_path(platform::Engine& e, const std::string& path) {
    for (platform::GameObject* o : e.all_objects())
        if (!o->destroyed() && o->transform().path() == path) return o;
    return nullptr;
}

// Shows `obj` the way its screen does when its panel opens: every object above it active.
void reveal(platform::GameObject& obj) {
    std::vector<platform::GameObject*> chain;
    for (platform::Transform* t = &obj.transform(); t; t = t->parent())
        chain.push_back(&t->gameObject());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (!(*it)->activeSelf()) (*it)->SetActive(true);
}

// The open modal panel (an image that stops taps) that holds `button`, unless it also holds
// `target`.
const platform::UiNode* modal_of(const platform::UiLayout& layout, const platform::Button& button,
                                 const platform::GameObject& target) {
    const platform::UiNode* n = layout.find(button.gameObject());
    for (; n; n = n->parent < 0 ? nullptr : &layout.nodes[static_cast<size_t>(n->parent)]) {
        auto* img = n->object->GetComponent<platform::Image>();
        if (!img || !img->raycastTarget) continue;
        for (const platform::Transform* t = &target.transform(); t; t = t->parent())
            if (&t->gameObject() == n->object) return nullptr;
        return n;
    }
    return nullptr;
}

std::unique_ptr<app::GameApp> make_game() {
    app::AppOptions o;
    o.keep_storage_in_memory = true;
    o.serve_promo = false;
    // No feed server: a closed local port, so no name lookup waits.
    for (const char* key : {"promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
        o.sets.push_back(std::string(key) + "=http://127.0.0.1:9/feed.xml");
    std::string error;
    auto game = app::GameApp::Create(o, error);
    EXPECT_NE(game, nullptr) << error;
    return game;
}

TEST(ShippedScreensTest, EveryButtonTakesATapAtItsCentreAtEveryShape) {
    auto game = make_game();
    ASSERT_NE(game, nullptr);
    platform::Engine& e = game->engine();
    std::map<std::string, int> tapped;  // "scene path" -> shapes at which it took its tap
    for (const std::string& scene : game->scenes()) {
        for (const app::ScreenShape& shape : app::kScreenShapes) {
            std::string at = scene + " at " + std::to_string(shape.width) + "x" +
                             std::to_string(shape.height) + ": ";
            e.gui().set_screen(shape.width, shape.height);
            ASSERT_EQ(e.load_scene_now(scene), "") << at;
            std::vector<std::string> buttons;
            for (const platform::UiNode& n : platform::LayoutUi(e).nodes)
                if (auto* b = n.object->GetComponent<platform::Button>(); b && b->interactable)
                    buttons.push_back(n.object->transform().path());
            for (const std::string& path : buttons) {
                // A fresh screen for each button: a tap may open panels or leave the scene.
                ASSERT_EQ(e.load_scene_now(scene), "") << at << path;
                e.frame(0.02);
                platform::GameObject* obj = find_path(e, path);
                ASSERT_NE(obj, nullptr) << at << path;
                reveal(*obj);
                // Close the panels (open in the screen as stored) that keep taps from it: while
                // one is up, a tap reaches only that panel (a HUD button under the briefing, the
                // menu under the consent panel), and the images that stop taps over it.
                platform::UiLayout layout;
                const platform::UiNode* node = nullptr;
                for (int closed = 0; closed < 4; ++closed) {
                    layout = platform::LayoutUi(e);
                    node = layout.find(*obj);
                    ASSERT_NE(node, nullptr) << at << path;
                    if (node->behind_panel) {
                        layout.nodes[static_cast<size_t>(layout.panel)].object->SetActive(false);
                        continue;
                    }
                    const platform::UiNode* blocker = nullptr;
                    platform::Button* hit =
                        platform::HitTest(layout, node->rect.center(), &blocker);
                    if (hit && &hit->gameObject() != obj) blocker = modal_of(layout, *hit, *obj);
                    if (!blocker) break;
                    blocker->object->SetActive(false);
                }
                // A widget its groups keep from taps (a promotion not yet shown) and a button the
                // screen locked (a level not yet reached) are skipped.
                auto* button = obj->GetComponent<platform::Button>();
                if (!node->takes_taps || !button->interactable || !button->enabled()) continue;
                bool clicked = false;
                button->AddListener([&clicked] { clicked = true; });
                e.input().QueueTap(node->rect.center());
                e.frame(0.02);
                // A button its screen hides again at once (the interstitial's, while it has
                // nothing to show) is never tapped.
                if (!clicked && !obj->activeInHierarchy()) continue;
                EXPECT_TRUE(clicked)
                    << at << path << " did not take a tap at its centre (" << node->rect.center().x
                    << ", " << node->rect.center().y << ")";
                if (clicked) ++tapped[scene + " " + path];
                e.frame(0.02);  // a scene load the click asked for happens here
                e.set_timeScale(1);
            }
        }
    }
    e.gui().set_screen(1280, 720);
    // None of the screens' main buttons was skipped.
    for (const char* b :
         {"MainMenu MainMenuCanvas/btn_Play",
          "MainMenu ConsentCanvas/pnPrivacyPolicy/OnClickContinueButton",
          "LevelSelection LevelSelectionCanvas/LevelGrid/Level1",
          "LevelSelection LevelSelectionCanvas/btn_back", "GamePlay GameUI/pnGamePlay/btn_pause",
          "GamePlay GameUI/pnPause/btn_resume", "GamePlay EndPanelsUI/pnLevelComplete/nextButton",
          "GamePlay BriefingUI/panelMission/btnCloseBriefing", "GamePlay BriefingUI/gameobje/yes",
          "AdTest AdTestCanvas/showRewardedAd"})
        EXPECT_EQ(tapped[b], 3) << b;
}

// What a player sees of a level once its briefing (and its question) are closed: the on-screen
// controls, the HUD's buttons, the minimap and the small overlays (a gauge and its label), each
// taken whole with what is drawn inside it.
struct HudPiece {
    std::string path;
    platform::Rect rect;
    bool control = false;  // an on-screen control
};
std::vector<HudPiece> hud_pieces(const platform::UiLayout& layout) {
    std::vector<HudPiece> pieces;
    std::vector<int> piece_of(layout.nodes.size(), -1);
    for (size_t i = 0; i < layout.nodes.size(); ++i) {
        const platform::UiNode& n = layout.nodes[i];
        if (!n.shown || n.alpha <= 0.01f || n.behind_panel) continue;
        const int up = n.parent >= 0 ? piece_of[static_cast<size_t>(n.parent)] : -1;
        if (up >= 0) {  // inside a piece: it grows to hold it
            platform::Rect& r = pieces[static_cast<size_t>(up)].rect;
            const float x0 = std::min(r.x, n.rect.x), y0 = std::min(r.y, n.rect.y);
            r = {x0, y0, std::max(r.xMax(), n.rect.xMax()) - x0,
                 std::max(r.yMax(), n.rect.yMax()) - y0};
            piece_of[i] = up;
            continue;
        }
        const platform::GameObject& o = *n.object;
        const auto* touch = o.GetComponent<platform::TouchControl>();
        const bool overlay = n.parent < 0 && o.GetComponent<platform::RectTransform>();
        if ((touch && touch->enabled()) || o.GetComponent<platform::Button>() ||
            o.GetComponent<platform::Minimap>() || overlay) {
            piece_of[i] = static_cast<int>(pieces.size());
            pieces.push_back({o.transform().path(), n.rect, touch != nullptr});
        }
    }
    return pieces;
}

// Every level's controls, buttons, minimap and gauges lie inside the safe area and clear of one
// another at every screen shape (level 5's fuel gauge lay over the accelerator at 2340x1080).
TEST(ShippedScreensTest, EveryLevelsControlsAndGaugesKeepClearOfEachOtherAtEveryShape) {
    auto game = make_game();
    ASSERT_NE(game, nullptr);
    platform::Engine& e = game->engine();
    auto tap = [&](const char* name) {
        for (const platform::UiNode& n : platform::LayoutUi(e).nodes)
            if (n.object->name() == name && n.takes_taps) e.input().QueueTap(n.rect.center());
        for (int i = 0; i < 5; ++i)
            e.frame(0.02);
    };
    for (int level = 1; level <= 10; ++level) {
        game::Preferences::Instance().SetLevel(level);
        game::Preferences::Instance().SetLevelUnlock(level);
        ASSERT_EQ(e.load_scene_now("GamePlay"), "") << level;
        for (int i = 0; i < 5; ++i)
            e.frame(0.02);
        tap("yes");  // the question of levels 3, 6 and 9
        tap("btnCloseBriefing");
        // Past a cutscene at the start: until the level's controls show, 30 s at most.
        for (int i = 0; i < 1500 &&
                        std::ranges::none_of(hud_pieces(platform::LayoutUi(e)), &HudPiece::control);
             ++i)
            e.frame(0.02);
        size_t controls = 0;
        for (const app::ScreenShape& shape : app::kScreenShapes) {
            const std::string at = "level " + std::to_string(level) + " at " +
                                   std::to_string(shape.width) + "x" +
                                   std::to_string(shape.height) + ": ";
            const platform::UiLayout layout = platform::LayoutUi(e, shape.width, shape.height);
            const std::vector<HudPiece> pieces = hud_pieces(layout);
            for (const HudPiece& p : pieces)
                controls += p.control;
            constexpr float kSlack = 0.01f;
            const platform::Rect& safe = layout.safe;
            for (size_t i = 0; i < pieces.size(); ++i) {
                const platform::Rect& a = pieces[i].rect;
                EXPECT_TRUE(a.x >= safe.x - kSlack && a.y >= safe.y - kSlack &&
                            a.xMax() <= safe.xMax() + kSlack && a.yMax() <= safe.yMax() + kSlack)
                    << at << pieces[i].path << " leaves the safe area";
                for (size_t j = i + 1; j < pieces.size(); ++j) {
                    const platform::Rect& b = pieces[j].rect;
                    const float w = std::min(a.xMax(), b.xMax()) - std::max(a.x, b.x),
                                h = std::min(a.yMax(), b.yMax()) - std::max(a.y, b.y);
                    EXPECT_FALSE(w > kSlack && h > kSlack)
                        << at << pieces[i].path << " and " << pieces[j].path << " overlap by " << w
                        << " x " << h << " px";
                }
            }
        }
        // The level's own on-screen controls were up to be checked.
        EXPECT_GT(controls, 0u) << "level " << level;
    }
    game::Preferences::Instance().SetLevel(1);
    game::Preferences::Instance().SetLevelUnlock(1);
}

// A small screen of mistakes.
constexpr const char* kBadScreen = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "CanvasScaler"}], "children": [
    {"name": "OffScreen", "components": [{"type": "RectTransform", "anchorMin": [1, 0.5],
       "anchorMax": [1, 0.5], "pivot": [0, 0.5], "anchoredPosition": [-50, 0], "sizeDelta": [100, 60]},
       {"type": "Button"}]},
    {"name": "Corner", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
       "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [100, 60]}, {"type": "Button"}]},
    {"name": "Under", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200],
       "sizeDelta": [200, 60]}, {"type": "Button"}]},
    {"name": "Over", "components": [{"type": "RectTransform", "anchoredPosition": [50, 210],
       "sizeDelta": [200, 60]}, {"type": "Button"}]},
    {"name": "Hidden", "components": [{"type": "CanvasGroup", "alpha": 0}], "children": [
      {"name": "Ghost", "components": [{"type": "RectTransform", "anchoredPosition": [0, 200],
         "sizeDelta": [200, 60]}, {"type": "Button"}]}]},
    {"name": "Fine", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200],
       "sizeDelta": [200, 60], "safeArea": true}, {"type": "Button"}]},
    {"name": "Squeezed", "components": [{"type": "RectTransform", "anchoredPosition": [300, 0],
       "sizeDelta": [80, 24]}, {"type": "Text", "text": "Everything an officer must know",
       "fontSize": 20}]},
    {"name": "Shrunk", "components": [{"type": "RectTransform", "anchoredPosition": [300, 100],
       "sizeDelta": [110, 24]}, {"type": "Text", "text": "Main Menu", "fontSize": 26}]}
  ]},
  {"name": "Modal", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [
    {"name": "Panel", "components": [{"type": "Image", "raycastTarget": true}], "children": [
      {"name": "Ok", "components": [{"type": "RectTransform", "anchoredPosition": [0, -200],
         "sizeDelta": [200, 60]}, {"type": "Button"}]}]}]}
]})";

TEST(UiLintTest, NamesButtonsOffTheScreenOutsideTheSafeAreaOrCovered) {
    platform::Engine e;
    platform::Json data = platform::Json::parse(kBadScreen);
    e.register_scene("Bad", [data](platform::Engine& en) {
        std::string s;
        for (auto& x : platform::build_scene(en, data, "scenes/Bad.json"))
            s += x + "\n";
        return s;
    });
    std::vector<std::string> problems = app::LintScene(e, "Bad");
    // A text that would not fit even at its smallest size: once, at the first shape. One that
    // fits once shrunk is not named.
    std::vector<std::string> want = {
        "Bad: text Canvas/Squeezed does not fit even at its smallest size (15 units) at 1280x720"};
    for (const char* shape : {" at 1280x720", " at 1920x1080", " at 2340x1080"}) {
        want.push_back(std::string("Bad: button Canvas/OffScreen lies outside the screen") + shape);
        if (std::string(shape) == " at 2340x1080")
            want.push_back("Bad: button Canvas/Corner lies outside the safe area at 2340x1080");
        want.push_back(std::string("Bad: button Canvas/Under is covered by button Canvas/Over") +
                       shape);
    }
    // Not named: Fine, the hidden Ghost, and Fine below the open modal's own button.
    EXPECT_EQ(problems, want);
}

}  // namespace

namespace {

std::string run_cli(std::vector<std::string> args, int& status) {
    std::vector<char*> argv{const_cast<char*>("patrol")};
    for (auto& a : args)
        argv.push_back(a.data());
    std::ostringstream out;
    status = app::Main(static_cast<int>(argv.size()), argv.data(), out);
    return out.str();
}

TEST(LayoutVerbTest, PrintsEveryUiObjectAtTheChosenSize) {
    int status = -1;
    std::string out = run_cli({"layout", "MainMenu", "--size", "1920x1080"}, status);
    EXPECT_EQ(status, 0) << out;
    // Centred 380x100 canvas units, 40 above the middle, scaled by 1.5.
    EXPECT_NE(out.find("{\"path\": \"MainMenuCanvas/btn_Play\", \"active\": true, \"rect\": [675, "
                       "405, 570, 150]}\n"),
              std::string::npos)
        << out;
    // Objects of switched-off panels are listed too.
    EXPECT_NE(out.find("{\"path\": \"MainMenuCanvas/TemporaryLoading\", \"active\": false"),
              std::string::npos);
    // Every line is one JSON object with the three keys.
    std::istringstream lines(out);
    int n = 0;
    for (std::string line; std::getline(lines, line); ++n) {
        auto j = platform::Json::parse(line);
        EXPECT_TRUE(j["path"].is_string() && j["active"].is_boolean() && j["rect"].size() == 4)
            << line;
    }
    EXPECT_GT(n, 20);

    for (const char* bad : {"1920", "x1080", "0x10", "19a0x1080", "1920x1080x2"}) {
        out = run_cli({"layout", "MainMenu", "--size", bad}, status);
        EXPECT_EQ(status, 2) << bad;
        EXPECT_NE(out.find("--size: expected WxH"), std::string::npos) << bad << ": " << out;
    }
    out = run_cli({"layout", "NoSuchScene"}, status);
    EXPECT_EQ(status, 2) << out;
}

}  // namespace
