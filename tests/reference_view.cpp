// One reference scenario of tests/reference/ drawn offscreen and compared, picture by picture,
// with its reference pictures, exactly (see tests/window/image_compare.h). CTest runs it once per
// scenario and mode:
//
//     reference_view NAME                            reference.NAME
//     reference_view NAME --without-base-instances   reference_fallback.NAME
//
// The second makes Mesa offer GL 3.3 without ARB_base_instance, so the window takes its path
// for drivers without base instances, and checks that it said so. On a mismatch the screenshots
// are kept with NAME.diff.png beside each one that differs (see diff_picture), and the folder is
// named. Exit status 0 when every picture matches, 1 otherwise.

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/picture.h"
#include "tests/window/image_compare.h"

namespace {

namespace fs = std::filesystem;

// What CI uses: offscreen, software GL, two rasteriser threads. Under the sanitizers, leak
// checks are off in the child only: Mesa's driver, unloaded at exit, leaves a few allocations
// that the leak checker cannot name or suppress.
const std::string kOffscreen =
    "SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 "
    "LSAN_OPTIONS=detect_leaks=0 ";
const std::string kWithoutBaseInstances =
    "MESA_GL_VERSION_OVERRIDE=3.3 MESA_EXTENSION_OVERRIDE=-GL_ARB_base_instance ";
// What the window writes when it draws without base instances.
const std::string kFallbackLine = "window: GL without base instances";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<platform::Picture> read_png(const fs::path& path) {
    std::string bytes = read_file(path);
    if (bytes.empty()) return std::nullopt;
    return platform::DecodePicture({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                   8192);
}

bool write_png(const platform::Picture& picture, const fs::path& path) {
    std::vector<uint8_t> bytes;
    if (!platform::EncodePng(picture, bytes)) return false;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The names of the scenario's screenshot steps, in order.
std::vector<std::string> pictures_of(const fs::path& scenario) {
    std::vector<std::string> names;
    std::ifstream in(scenario);
    const nlohmann::json data = nlohmann::json::parse(in, nullptr, true, true);
    for (const nlohmann::json& step : data.at("steps"))
        if (step.contains("screenshot")) names.push_back(step["screenshot"]);
    return names;
}

int check(const std::string& name, bool fallback) {
    const fs::path refs = fs::path(PATROL_SOURCE_DIR) / "tests/reference";
    const fs::path scenario = refs / (name + ".json");
    if (!fs::exists(scenario)) {
        std::cout << scenario.string() << " does not exist\n";
        return 1;
    }
    const std::vector<std::string> pictures = pictures_of(scenario);
    if (pictures.empty()) {
        std::cout << name << ": a reference scenario without a screenshot step\n";
        return 1;
    }
    const fs::path dir =
        fs::temp_directory_path() /
        ("patrol-reference-" + name + (fallback ? "-fallback-" : "-") + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "run.log";
    const std::string cmd = kOffscreen + (fallback ? kWithoutBaseInstances : "") + "\"" +
                            PATROL_PATROL_EXE + "\" run --window \"" + scenario.string() +
                            "\" --screenshots \"" + dir.string() + "\" > \"" + log.string() +
                            "\" 2>&1";
    const int raw = std::system(cmd.c_str());
    const std::string output = read_file(log);
    bool ok = true;
    if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0) {
        std::cout << name << ": the run failed:\n" << output;
        ok = false;
    }
    if (ok && fallback && output.find(kFallbackLine) == std::string::npos) {
        std::cout << name << ": drawn with base instances although Mesa was told to offer none\n"
                  << output;
        ok = false;
    }
    for (const std::string& picture : ok ? pictures : std::vector<std::string>{}) {
        const auto actual = read_png(dir / (picture + ".png"));
        const auto expected = read_png(refs / (picture + ".png"));
        if (!actual) {
            std::cout << picture << ": no screenshot written\n";
            ok = false;
            continue;
        }
        if (!expected) {
            std::cout << picture << ": no reference picture; run scripts/update-references\n";
            ok = false;
            continue;
        }
        const windowtest::Comparison c = windowtest::compare(*actual, *expected);
        if (c.same_size && c.differing == 0) continue;
        ok = false;
        const fs::path diff = dir / (picture + ".diff.png");
        write_png(windowtest::diff_picture(*actual, *expected), diff);
        std::cout << picture << ": " << windowtest::describe(c) << "\n  screenshot "
                  << (dir / (picture + ".png")).string() << "\n  differences " << diff.string()
                  << "\n";
    }
    if (ok) {
        fs::remove_all(dir);
        std::cout << name << ": " << pictures.size() << " pictures match\n";
        return 0;
    }
    std::cout << "(kept for a look: " << dir.string() << ")\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool fallback = args.size() == 2 && args[1] == "--without-base-instances";
    if (args.empty() || args.size() > 2 || (args.size() == 2 && !fallback)) {
        std::cerr << "usage: reference_view NAME [--without-base-instances]\n";
        return 2;
    }
    return check(args[0], fallback);
}
