// The scene loader on any text: parsed as a scene file is, built into an engine, started, run
// for one frame (physics, updates, routines, the GUI pass) and destroyed, as a scene the game
// loads is. Problems are reported, never a crash.
//
// No network: a proxy that refuses everything stands in the way of the downloads a scene's
// components start (a promotion widget's feed, say).

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/offline.h"
#include "platform/core/engine.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/log.h"

namespace {
platform::Json g_scene;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepOffTheNetwork();
    return 0;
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
    if (engine.load_scene_now("Fuzz").empty()) {
        (void)platform::dump_scene(engine);
        engine.frame(0.02);
    }
    engine.unload_scene();
    engine.log().clear();  // a long run would otherwise keep every line of every input
    return 0;
}
