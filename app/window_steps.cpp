// The scenario step of a window run:
//
//   {"screenshot": "NAME"}   writes NAME.png of the frame as drawn now (a window run only;
//                            headless runs skip it)

#include <string>

#include "app/scenario.h"

namespace app {

namespace {

std::string validate_screenshot(const Json& step) {
    const Json& v = step["screenshot"];
    if (!v.is_string() || v.get<std::string>().empty()) return "'screenshot' takes a name";
    std::string name = v.get<std::string>();
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        return "'screenshot' takes a plain file name, without folders";
    return {};
}

std::string run_screenshot(ScenarioRunner& r, const Json& step) {
    if (!r.options().screenshot) return {};
    return r.options().screenshot(step["screenshot"].get<std::string>());
}

const bool registered = [] {
    register_step_kind("screenshot", {validate_screenshot, run_screenshot});
    return true;
}();

}  // namespace

}  // namespace app
