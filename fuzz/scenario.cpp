// The scenario reader on any text: parsed as a scenario file is (comments allowed), then checked
// by the runner's validation, which must name a problem or accept the file, never crash.

#include <cstdint>
#include <sstream>
#include <string_view>

#include "app/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    app::Json scenario;
    try {
        scenario = app::Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const app::Json::exception&) {
        return 0;  // a bad file, reported as such by the runner
    }
    std::ostringstream out;
    app::ScenarioRunner runner(out, {});
    (void)runner.validate(scenario);
    return 0;
}
