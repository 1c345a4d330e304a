// Scenario steps of the front end and the UI: what a tester does to the game beside what the
// player's devices do (those are in scenario_input.cpp).
//
//   {"click": "Canvas/btnPlay"}            a button's click (by path, or a unique active name)
//   {"axis": "Vertical", "value": 1}       an input axis held at a value
//   {"gui_click": [x, y]}                  a click in the immediate-mode GUI pass
//   {"call": "Obj", "component": "T", "handler": "h", "arg": 1}   a public handler ("*": the
//                                          first active T)
//   {"set_active": "Obj", "value": false}  {"move": "Obj", "to": [x, y, z]} (or "onto": "Other")
//   {"screenshot": "NAME"}                 a window run writes NAME.png; headless runs skip it

#include <string>
#include <vector>

#include "app/scenario.h"
#include "app/scenario_kinds.h"
#include "platform/gui/gui.h"
#include "platform/services/input.h"
#include "platform/ui/ui.h"

namespace app {

namespace {

using Step = const Json&;

// Works on the Button component itself: no screen point or hit test is involved, unlike the "tap"
// step, which queues a tap at the centre of the rectangle. The returned text is the failure
// message, and an empty string means success.
std::string click(ScenarioRunner& r, const Json& step) {
    const std::string path = step["click"].get<std::string>();
    std::string err;
    platform::GameObject* o = r.Resolve(path, err);
    // Only a name without a slash gets this second search, since it is compared with an object's
    // own name and a path could not match one. `err` from Resolve is kept for the case where the
    // search settles nothing.
    if (!o && path.find('/') == std::string::npos) {
        // A bare name may also be one unique among the active objects.
        std::vector<platform::GameObject*> live;
        for (platform::GameObject* c : r.engine().all_objects())
            if (c->name() == path && c->activeInHierarchy()) live.push_back(c);
        // With two objects named "btnPlay", one of them inactive, `live` holds one entry and that
        // one is clicked. With both active, or neither, `o` stays null and Resolve's message is
        // returned.
        if (live.size() == 1) o = live[0];
    }
    if (!o) return err;
    // The search above yields only active objects, so this test is for one that Resolve found
    // itself.
    if (!o->activeInHierarchy()) return "'" + path + "' is not active";
    auto* b = o->GetComponent<platform::Button>();
    if (!b) return "'" + path + "' carries no button";
    b->Click();  // a switched-off button takes no tap, as on a device
    return {};
}

// Picks a component by its exact type name, looks the handler up in that component's type
// information, converts "arg" to a Value and invokes the handler at once, within the step.
std::string call(ScenarioRunner& r, const Json& step) {
    platform::Engine& e = r.engine();
    const std::string who = step["call"].get<std::string>();
    const std::string type = step["component"].get<std::string>();
    const std::string handler = step["handler"].get<std::string>();
    platform::Component* target = nullptr;
    // The wildcard takes the first match in the order of all_objects(), then in component order.
    // The loops run on to the end, and the `!target` test is what keeps a later match from
    // replacing the first.
    if (who == "*") {
        for (platform::GameObject* o : e.all_objects()) {
            if (!o->activeInHierarchy()) continue;
            for (auto& c : o->components())
                if (c->type().name == type && !target) target = c.get();
        }
        if (!target) return "no active " + type + " in scene " + e.scene_name();
    } else {
        // A named object is not required to be active here, unlike in the wildcard search, so a
        // handler can be called on an inactive object that Resolve finds.
        std::string err;
        platform::GameObject* o = r.Resolve(who, err);
        if (!o) return err;
        for (auto& c : o->components())
            if (c->type().name == type && !target) target = c.get();
        if (!target) return "'" + who + "' has no " + type;
    }
    const platform::TypeInfo::Handler* h = target->type().handler(handler);
    if (!h) return type + " has no handler '" + handler + "'";
    // Stays a default Value when "arg" is absent, and also when it is null, an array or an object,
    // as no branch below takes those.
    platform::Value arg;
    if (step.contains("arg")) {
        const Json& a = step["arg"];
        if (a.is_boolean())
            arg = a.get<bool>();
        else if (a.is_number_integer())
            arg = a.get<int>();
        else if (a.is_number())
            arg = a.get<float>();
        else if (a.is_string())
            arg = a.get<std::string>();
    }
    (*h)(*target, arg);
    return {};
}

std::string set_active(ScenarioRunner& r, const Json& step) {
    std::string err;
    platform::GameObject* o = r.Resolve(step["set_active"].get<std::string>(), err);
    if (!o) return err;
    o->SetActive(step["value"].get<bool>());
    return {};
}

// Sets the position once and leaves the rotation alone. With "onto", the other object's position
// is read at this moment and not followed afterwards. If a step gives both "to" and "onto", "to"
// wins.
std::string move_object(ScenarioRunner& r, const Json& step) {
    std::string err;
    platform::GameObject* o = r.Resolve(step["move"].get<std::string>(), err);
    if (!o) return err;
    if (step.contains("to")) {
        const Json& p = step["to"];
        o->transform().set_position({p[0].get<float>(), p[1].get<float>(), p[2].get<float>()});
    } else {
        platform::GameObject* target = r.Resolve(step["onto"].get<std::string>(), err);
        if (!target) return err;
        o->transform().set_position(target->transform().position());
    }
    return {};
}

std::string screenshot(ScenarioRunner& r, const Json& step) {
    // Headless runs draw nothing: the step is skipped.
    if (!r.options().screenshot) return {};
    // The callback's own text becomes the step's result, so a message it returns is reported like
    // any other failure.
    return r.options().screenshot(step["screenshot"].get<std::string>());
}

// Each kind is registered with a validator, a runner and, where it has them, its further keys. The
// runners read their operands without checking them again, so a runner that needs a new key needs
// a matching check in its validator.
void register_input() {
    register_step_kind("click", {takes_path("click", nullptr), click});
    register_step_kind("axis", {takes_path("axis",
                                           [](Step s) -> std::string {
                                               if (s.contains("value") && !s["value"].is_number())
                                                   return "'axis' takes a number \"value\"";
                                               if (!s.contains("value"))
                                                   return "'axis' needs a \"value\"";
                                               return {};
                                           }),
                                [](ScenarioRunner& r, Step s) {
                                    r.engine().input().SetAxis(s["axis"].get<std::string>(),
                                                               s["value"].get<float>());
                                    return std::string();
                                },
                                {"value"}});
    // Builds a validator for a two-number operand. The returned lambda keeps both raw pointers for
    // as long as the kind is registered, so pass string literals, not the buffer of a temporary
    // string.
    auto point = [](const char* verb, const char* what) {
        return [verb, what](Step s) -> std::string {
            const Json& v = s[verb];
            // The array and size tests come first, so all_numbers() only sees a two-element array:
            // [10, 20.5] passes, while [10] and [10, "a"] are refused.
            if (!v.is_array() || v.size() != 2 || !all_numbers(v))
                return std::string("'") + verb + "' takes " + what;
            return {};
        };
    };
    register_step_kind("gui_click",
                       {point("gui_click", "[x, y]"), [](ScenarioRunner& r, Step s) {
                            const Json& v = s["gui_click"];
                            // Goes straight to the GUI and not through the input service's queue,
                            // as a "tap" step does.
                            r.engine().gui().ClickAt({v[0].get<float>(), v[1].get<float>()});
                            return std::string();
                        }});
}

void register_handlers() {
    register_step_kind("call",
                       {takes_path("call",
                                   [](Step s) -> std::string {
                                       if (!s.contains("component") || !s.contains("handler"))
                                           return "'call' needs \"component\" and "
                                                  "\"handler\"";
                                       return {};
                                   }),
                        call,
                        {"component", "handler", "arg"}});
    register_step_kind("set_active",
                       {takes_path("set_active",
                                   [](Step s) -> std::string {
                                       if (!s.contains("value") || !s["value"].is_boolean())
                                           return "'set_active' needs a boolean \"value\"";
                                       return {};
                                   }),
                        set_active,
                        {"value"}});
    register_step_kind("move", {takes_path("move",
                                           [](Step s) -> std::string {
                                               // The shape of "to" is tested before its presence,
                                               // so [1, 2] gets the message about three numbers,
                                               // and a step with neither key gets the one below.
                                               if (s.contains("to") &&
                                                   (!s["to"].is_array() || s["to"].size() != 3 ||
                                                    !all_numbers(s["to"])))
                                                   return "'move' takes \"to\": [x, y, z]";
                                               if (!s.contains("to") && !s.contains("onto"))
                                                   return "'move' needs \"to\" or \"onto\"";
                                               return {};
                                           }),
                                move_object,
                                {"to", "onto"}});
}

// The flag exists for its initialiser, which registers the kinds during static initialisation. The
// order of that between source files is not fixed, so nothing here may rely on another file's
// kinds being registered already.
const bool registered = [] {
    register_input();
    register_handlers();
    register_step_kind("screenshot",
                       {[](Step s) -> std::string {
                            const Json& v = s["screenshot"];
                            // Checked here and not in screenshot(), which returns early in a
                            // headless run and would let a bad name pass unnoticed. The string
                            // test comes first because get<std::string>() throws on other types.
                            if (!v.is_string() || !plain_file_name(v.get<std::string>()))
                                return "'screenshot' takes a plain file name (no "
                                       "folder, no \"..\")";
                            return {};
                        },
                        screenshot});
    return true;
}();

}  // namespace

}  // namespace app
