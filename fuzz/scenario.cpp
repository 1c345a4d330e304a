// The scenario reader on any text: read as `patrol run` reads a file (the runner's own reader:
// comments allowed, every failure a line naming the place and the key), then checked by the
// runner's validation, which must name a problem or accept the file, never crash.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    app::Json scenario;
    std::string error;
    if (!app::parse_json_text(text, "fuzz.json", scenario, error)) {
        // A bad file is one line that names it.
        if (error.rfind("fuzz.json: ", 0) != 0 || error.find('\n') != std::string::npos)
            std::abort();
        return 0;
    }
    std::ostringstream out;
    app::ScenarioRunner runner(out, {});
    (void)runner.validate(scenario);
    return 0;
}
