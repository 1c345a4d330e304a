#include "app/autoplay.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/game_app.h"
#include "app/scenario.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace app {

namespace {
bool read_json(const std::string& path, Json& out, std::ostream& err) {
    std::ifstream in(path);
    if (!in) {
        err << path << ": cannot be read\n";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    try {
        out = Json::parse(ss.str(), nullptr, true, true);
    } catch (const Json::parse_error& e) {
        err << path << ": " << e.what() << "\n";
        return false;
    }
    return true;
}
}  // namespace

int Autoplay(GameApp& game, int level, std::ostream& out) {
    platform::Engine& e = game.engine();
    e.log().set_sink([&out](const platform::LogLine& l) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%9.3f ", l.time);
        out << prefix << l.text << "\n";
    });
    (void)level;
    if (std::string err = e.load_scene_now(kFirstScene); !err.empty()) {
        out << err << "\n";
        return 2;
    }
    // The front end: from the splash to the first level running.
    std::string script = game.assets_dir() + "/autoplay/front_end.json";
    int status = 0;
    if (std::filesystem::exists(script)) {
        Json data;
        if (!read_json(script, data, out)) return 2;
        ScenarioRunner runner(out, {});
        status = runner.RunSteps(game, data["steps"], script);
    } else {
        e.frames(500);
    }
    game.Quit();
    out << "summary: scene " << e.scene_name() << ", " << e.frame_count() << " frames, game time "
        << platform::format_number(e.time()) << " s, levelUnlock "
        << e.prefs().GetInt("levelUnlock", 1) << "\n";
    return status;
}

}  // namespace app
