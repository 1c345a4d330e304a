// The scene loader on any text: parsed as a scene file is, then built (not started) into an
// engine as lint and dump build it, and dumped. Problems are reported, never a crash.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/scene_io/scene_file.h"

namespace {
platform::Json g_scene;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One engine for the run: each load replaces the scene before.
    static platform::Engine& engine = []() -> platform::Engine& {
        static platform::Engine e;
        // Includes resolve in a folder of no files, so a scene never reads what it names.
        e.register_scene("Fuzz", [](platform::Engine& en) {
            std::string all;
            for (const std::string& p :
                 platform::build_scene(en, g_scene, "scenes/Fuzz.json", "/nonexistent-scene-parts"))
                all += p + "\n";
            return all;
        });
        return e;
    }();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!platform::read_scene_text(text, g_scene, "scenes/Fuzz.json").empty()) return 0;
    if (engine.load_scene_now("Fuzz", /*start=*/false).empty()) (void)platform::dump_scene(engine);
    engine.unload_scene();
    return 0;
}
