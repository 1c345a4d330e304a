// Scenario steps that do what a player's devices do, through the input service exactly as a
// window feeds it (so a key held here moves the bound axes as a key held in a window):
//
//   {"key": "Alpha7"}                 pressed for the next frame
//   {"key": "W", "down": true}        held from the next frame ... {"key": "W", "up": true}
//   {"pointer": 0, "at": [160, 550]}  pointer 0-9 (the mouse, fingers) down, or moved there
//   {"pointer": 1, "at": "ReversePedal"}  ... at the centre of that UI object's rectangle (an
//                                     on-screen control), at whatever size the screen is
//   {"pointer": 0, "up": true}        ... and lifted where it is
//   {"tap": [640.5, 360]}             a tap at a screen point (GUI first, then the UI)
//   {"tap": "btnCloseBriefing"}       a tap at the centre of that button's rectangle, hit-tested
//                                     as any tap (whatever is drawn there takes it)
//   {"gamepad": "LeftX", "value": 0.5}  a controller's raw axis, held until set again
//   {"scroll": 1}                     the mouse wheel, notches (up is positive)
//
// An unknown key or axis name, a pointer above 9 or a position off the screen make the file bad.

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/scenario_kinds.h"
#include "platform/gui/gui.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

using Step = const Json&;

bool finite_pair(const Json& v) {
    return v.is_array() && v.size() == 2 && all_numbers(v) && std::isfinite(v[0].get<double>()) &&
           std::isfinite(v[1].get<double>());
}

// Exactly one of "down" and "up", as true, or neither.
std::string one_of_down_up(Step s, const char* verb) {
    for (const char* k : {"down", "up"})
        if (s.contains(k) && !(s[k].is_boolean() && s[k].get<bool>()))
            return std::string("\"") + k + "\" takes true";
    if (s.contains("down") && s.contains("up"))
        return std::string("'") + verb + "' takes \"down\" or \"up\", not both";
    return {};
}

std::string validate_key(Step s) {
    if (!s["key"].is_string()) return "'key' takes a key name";
    const std::string k = s["key"].get<std::string>();
    if (platform::key_from_name(k) == platform::KeyCode::None) return "unknown key '" + k + "'";
    return one_of_down_up(s, "key");
}

std::string run_key(ScenarioRunner& r, Step s) {
    platform::Input& in = r.engine().input();
    const platform::KeyCode k = platform::key_from_name(s["key"].get<std::string>());
    if (s.contains("down"))
        in.Hold(k);
    else if (s.contains("up"))
        in.Release(k);
    else
        in.PressNextFrame(k);
    return {};
}

std::string validate_pointer(Step s) {
    const Json& id = s["pointer"];
    if (!id.is_number_integer() || id.get<long long>() < 0 ||
        id.get<long long>() > platform::Input::kMaxPointer)
        return "'pointer' takes a pointer number from 0 to " +
               std::to_string(platform::Input::kMaxPointer);
    if (s.contains("at") == s.contains("up"))
        return "'pointer' takes \"at\": [x, y] or \"up\": true";
    if (s.contains("up") && !(s["up"].is_boolean() && s["up"].get<bool>()))
        return "\"up\" takes true";
    if (s.contains("at") && !finite_pair(s["at"]) &&
        !(s["at"].is_string() && !s["at"].get<std::string>().empty()))
        return "\"at\" takes [x, y] in screen pixels, or a UI object's name";
    return {};
}

// The UI object a step names: a path, or a bare name unique among the active objects.
platform::GameObject* ui_target(ScenarioRunner& r, const std::string& path, std::string& err) {
    platform::GameObject* o = r.Resolve(path, err);
    if (o || path.find('/') != std::string::npos) return o;
    std::vector<platform::GameObject*> live;
    for (platform::GameObject* c : r.engine().all_objects())
        if (c->name() == path && c->activeInHierarchy()) live.push_back(c);
    return live.size() == 1 ? live[0] : nullptr;
}

std::string run_pointer(ScenarioRunner& r, Step s) {
    platform::Engine& e = r.engine();
    const int id = s["pointer"].get<int>();
    if (s.contains("up")) {
        e.input().PointerLift(id);
        return {};
    }
    const platform::Gui& gui = e.gui();
    if (s["at"].is_string()) {
        const std::string path = s["at"].get<std::string>();
        std::string err;
        platform::GameObject* o = ui_target(r, path, err);
        if (!o) return err;
        if (!o->activeInHierarchy()) return "'" + path + "' is not active";
        std::optional<platform::Rect> rect =
            platform::ScreenRect(*o, gui.screen_width(), gui.screen_height());
        if (!rect) return "'" + path + "' is under no canvas: nothing to point at";
        e.input().PointerDown(id, rect->center());
        return {};
    }
    const platform::Vector2 p{s["at"][0].get<float>(), s["at"][1].get<float>()};
    const float w = static_cast<float>(gui.screen_width()),
                h = static_cast<float>(gui.screen_height());
    if (p.x < 0 || p.y < 0 || p.x > w || p.y > h)
        throw MalformedStep{"pointer position " + show(s["at"]) + " is off the " +
                            std::to_string(gui.screen_width()) + "x" +
                            std::to_string(gui.screen_height()) + " screen"};
    e.input().PointerDown(id, p);  // moves it when it is down already
    return {};
}

std::string validate_tap(Step s) {
    const Json& v = s["tap"];
    if (v.is_string() && !v.get<std::string>().empty()) return {};
    if (!finite_pair(v)) return "'tap' takes [x, y] in screen pixels, or a button's name";
    return {};
}

std::string run_tap(ScenarioRunner& r, Step s) {
    platform::Engine& e = r.engine();
    const Json& v = s["tap"];
    if (!v.is_string()) {
        e.input().QueueTap({v[0].get<float>(), v[1].get<float>()});
        return {};
    }
    const std::string path = v.get<std::string>();
    std::string err;
    platform::GameObject* o = ui_target(r, path, err);
    if (!o) return err;
    if (!o->activeInHierarchy()) return "'" + path + "' is not active";
    if (!o->GetComponent<platform::Button>()) return "'" + path + "' carries no button";
    const platform::Gui& gui = e.gui();
    std::optional<platform::Rect> rect =
        platform::ScreenRect(*o, gui.screen_width(), gui.screen_height());
    if (!rect) return "'" + path + "' is under no canvas: nothing to tap";
    e.input().QueueTap(rect->center());
    return {};
}

std::string validate_gamepad(Step s) {
    if (!s["gamepad"].is_string() ||
        !platform::gamepad_axis_from_name(s["gamepad"].get<std::string>()))
        return "'gamepad' takes LeftX, LeftY, RightX, RightY, LeftTrigger or RightTrigger";
    if (!s.contains("value") || !s["value"].is_number() ||
        !(std::fabs(s["value"].get<double>()) <= 1))
        return "'gamepad' needs a \"value\" from -1 to 1";
    return {};
}

const bool registered = [] {
    register_step_kind("key", {validate_key, run_key, {"down", "up"}});
    register_step_kind("pointer", {validate_pointer, run_pointer, {"at", "up"}});
    register_step_kind("tap", {validate_tap, run_tap});
    register_step_kind("gamepad",
                       {validate_gamepad,
                        [](ScenarioRunner& r, Step s) {
                            r.engine().input().Queue(platform::InputEvent::OfGamepad(
                                *platform::gamepad_axis_from_name(s["gamepad"].get<std::string>()),
                                s["value"].get<float>()));
                            return std::string();
                        },
                        {"value"}});
    register_step_kind(
        "scroll",
        {[](Step s) -> std::string {
             if (!s["scroll"].is_number() || !std::isfinite(s["scroll"].get<double>()))
                 return "'scroll' takes a number of notches";
             return {};
         },
         [](ScenarioRunner& r, Step s) {
             r.engine().input().Queue(platform::InputEvent::OfScroll(s["scroll"].get<float>()));
             return std::string();
         }});
    return true;
}();

}  // namespace

}  // namespace app
