#include "app/game_app.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <vector>

#include "app/promo_server.h"
#include "platform/gui/gui.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/input.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"

namespace app {

namespace fs = std::filesystem;

namespace {

// A folder that holds the game's assets (its scenes, at least).
bool is_assets_dir(const fs::path& dir) {
    // With an error code, a missing or unreadable folder counts as "no" instead of throwing.
    std::error_code ec;
    return fs::is_directory(dir / "scenes", ec);
}

}  // namespace

AssetsSearch find_assets_dir(const std::string& setting) {
    AssetsSearch search;
    auto look = [&](const fs::path& dir, const char* why) {
        search.tried.push_back(dir.lexically_normal().string() + " (" + why + ")");
        if (is_assets_dir(dir)) search.dir = dir.lexically_normal().string();
        return !search.dir.empty();
    };
    // A folder the player named is the one they meant: never another in its place.
    if (!setting.empty()) {
        look(setting, "the assets_dir setting");
        return search;
    }
    if (const char* env = std::getenv("PATROL_ASSETS"); env && *env) {
        look(env, "$PATROL_ASSETS");
        return search;
    }
    // Beside the executable: an installed copy (bin/../share/patrol/assets) or a moved one
    // (assets/ next to it).
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path bin = exe.parent_path();
        if (look(bin / PATROL_ASSETS_FROM_BIN, "beside the executable")) return search;
        if (look(bin / "assets", "beside the executable")) return search;
    }
    look(fs::path(PATROL_SOURCE_DIR) / "assets", "the source tree");
    return search;
}

std::string AssetsSearch::problem() const {
    std::string line = "no game assets (a folder holding scenes/) in ";
    for (size_t i = 0; i < tried.size(); ++i)
        line += (i == 0 ? "" : i + 1 == tried.size() ? " or " : ", ") + tried[i];
    return line;
}

std::string default_assets_dir() {
    AssetsSearch found = find_assets_dir("");
    return found.dir.empty() ? std::string(PATROL_SOURCE_DIR) + "/assets" : found.dir;
}

std::string make_temp_dir(const std::string& prefix) {
    // mkdtemp replaces the six X characters in place, so it needs a writable copy that ends in a
    // null character. A failure gives an empty string.
    std::string templ = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return {};
    return buf.data();
}

std::unique_ptr<GameApp> GameApp::Create(const AppOptions& options, std::string& error) {
    std::unique_ptr<GameApp> app(new GameApp());
    // Settings first: they pick the seed, the screen and the data folder.
    platform::Settings settings;
    if (!options.settings_file.empty()) {
        if (auto err = settings.LoadFile(options.settings_file)) {
            error = *err;
            return nullptr;
        }
    }
    for (const std::string& pair : options.sets) {
        if (auto err = settings.SetPair(pair)) {
            error = *err;
            return nullptr;
        }
    }

    // The assets before anything is made: without them nothing can be played or checked.
    AssetsSearch assets = find_assets_dir(settings.Get("assets_dir"));
    if (assets.dir.empty()) {
        error = assets.problem();
        return nullptr;
    }
    app->assets_dir_ = assets.dir;

    platform::Engine::Options eo;
    eo.random_seed = static_cast<uint32_t>(settings.GetInt("random.seed", 12345));
    app->engine_ = std::make_unique<platform::Engine>(eo);
    platform::Engine& e = *app->engine_;
    for (auto& [k, v] : settings.all())
        e.settings().Set(k, v);
    e.gui().set_screen(settings.GetInt("gui.width", 1280), settings.GetInt("gui.height", 720));
    // Bad key bindings stop the start with the setting named, before anything plays.
    if (std::string err = e.input().Configure(e.settings()); !err.empty()) {
        error = err;
        return nullptr;
    }

    if (options.fresh && options.data_dir.empty()) {
        app->temp_dir_ = make_temp_dir("patrol-data");
        app->data_dir_ = app->temp_dir_;
    } else {
        app->data_dir_ = options.data_dir.empty() ? platform::DataDir(settings) : options.data_dir;
    }
    if (!options.keep_storage_in_memory) {
        auto storage = platform::OpenSqliteStorage(app->data_dir_ + "/progress.db", e.log());
        // Written before any log output is attached, so the player sees them at once.
        if (!storage->ignored_values().empty()) std::cerr << storage->ignored_values() << "\n";
        if (!storage->save_notice().empty()) std::cerr << storage->save_notice() << "\n";
        // A save that fails later says so at once, on standard error and in the debug log.
        storage->set_notice_sink([log = &e.log()](const std::string& notice) {
            std::cerr << notice << "\n";
            log->write(notice);
        });
        e.set_storage(std::move(storage));
    }

    if (options.serve_promo) {
        std::string promo_error;
        app->promo_server_ =
            ServeBundledPromo(e.settings(), app->assets_dir_ + "/promo", promo_error);
        if (!promo_error.empty()) e.log().write(promo_error);
    }
    platform::register_scene_folder(e, app->assets_dir_ + "/scenes");
    return app;
}

void GameApp::Quit() {
    if (!engine_) return;
    std::string unsaved = engine_->storage().FlushAtQuit();
    // A second Quit (the destructor's) with nothing new to say stays quiet.
    if (!unsaved.empty() && unsaved != quit_line_) std::cerr << unsaved << "\n";
    quit_line_ = std::move(unsaved);
}

GameApp::~GameApp() {
    // The flush needs the engine, and the engine with its storage has to go before the folder that
    // may hold the database file.
    Quit();
    engine_.reset();
    promo_server_.reset();
    if (!temp_dir_.empty()) {
        std::error_code ec;
        fs::remove_all(temp_dir_, ec);
    }
}

}  // namespace app
