// One reference scenario of tests/reference/ drawn offscreen at one screen size and compared,
// picture by picture, with its reference pictures, exactly (see tests/window/image_compare.h),
// and each text of each picture checked for contrast against what is drawn behind it (the
// ratio it needs: 4.5, or 3 for large text; see platform/window/contrast.h). CTest runs it once
// per scenario, size and mode:
//
//     reference_view NAME                            reference.NAME (1280x720)
//     reference_view NAME --size 1920x1080           reference.NAME.1920x1080
//     reference_view NAME --size 2340x1080           reference.NAME.2340x1080 (a phone)
//     reference_view NAME --without-base-instances   reference_fallback.NAME
//
// The pictures of 1280x720 are tests/reference/NAME.png, those of another size in a folder of
// its own, tests/reference/WxH/. The last mode makes Mesa offer GL 3.3 without
// ARB_base_instance, so the window takes its path for drivers without base instances, and
// checks that it said so (its pictures are the 1280x720 ones; their contrast is not checked
// again). On a mismatch the screenshots are kept with NAME.diff.png beside each one that differs
// (see diff_picture), and the folder is named. Exit status 0 when every picture matches and every
// text stands out enough, 1 otherwise.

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
// The size whose pictures lie in tests/reference/ itself.
const std::string kFirstSize = "1280x720";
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

// The texts of NAME.contrast.json that do not stand out enough, one line each, and the lowest
// ratio of those that need one.
std::string contrast_faults(const fs::path& file, double& lowest) {
    std::ifstream in(file);
    if (!in) return "  no contrast measured (" + file.string() + ")\n";
    const nlohmann::json data = nlohmann::json::parse(in);
    lowest = data.at("lowest").get<double>();
    std::string out;
    for (const nlohmann::json& t : data.at("texts"))
        if (t.at("ratio").get<double>() < t.at("needed").get<double>())
            out += "  " + t.at("text").get<std::string>() + ": " + t.at("ratio").dump() +
                   ":1, needs " + t.at("needed").dump() + ":1\n";
    return out;
}

int check(const std::string& name, bool fallback, const std::string& size) {
    const fs::path refs = fs::path(PATROL_SOURCE_DIR) / "tests/reference";
    const fs::path scenario = refs / (name + ".json");
    const fs::path pictures_dir = size == kFirstSize ? refs : refs / size;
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
        fs::temp_directory_path() / ("patrol-reference-" + name + "-" + size +
                                     (fallback ? "-fallback-" : "-") + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path log = dir / "run.log";
    const std::string cmd = kOffscreen + (fallback ? kWithoutBaseInstances : "") + "\"" +
                            PATROL_PATROL_EXE + "\" run --window \"" + scenario.string() +
                            "\" --size " + size + (fallback ? "" : " --contrast") +
                            " --screenshots \"" + dir.string() + "\" > \"" + log.string() +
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
    for (const std::string& picture : ok && !fallback ? pictures : std::vector<std::string>{}) {
        double lowest = 0;
        const std::string faults = contrast_faults(dir / (picture + ".contrast.json"), lowest);
        std::cout << picture << " at " << size << ": lowest contrast " << lowest << ":1\n";
        if (faults.empty()) continue;
        std::cout << picture << ": texts that do not stand out enough:\n" << faults;
        ok = false;
    }
    for (const std::string& picture : ok ? pictures : std::vector<std::string>{}) {
        const auto actual = read_png(dir / (picture + ".png"));
        const auto expected = read_png(pictures_dir / (picture + ".png"));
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
    bool fallback = false, bad = args.empty();
    std::string size = kFirstSize;
    for (size_t i = 1; i < args.size() && !bad; ++i) {
        if (args[i] == "--without-base-instances")
            fallback = true;
        else if (args[i] == "--size" && i + 1 < args.size())
            size = args[++i];
        else
            bad = true;
    }
    if (bad) {
        std::cerr << "usage: reference_view NAME [--size WxH] [--without-base-instances]\n";
        return 2;
    }
    return check(args[0], fallback, size);
}
