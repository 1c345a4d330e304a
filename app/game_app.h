#pragma once
// The game put together: an engine with the settings, the data folder's storage and every
// shipped scene registered.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace app {

class PromoServer;

struct AppOptions {
    std::string data_dir;                 // empty: the settings' data_dir, else the user's folder
    std::string settings_file;            // optional
    std::vector<std::string> sets;        // "key=value" overrides, applied last
    bool fresh = false;                   // start on a new, empty data folder
    bool keep_storage_in_memory = false;  // no database file at all
    bool serve_promo = true;              // the bundled catalogue, for runs that play
};

// The first scene of the game.
inline constexpr const char* kFirstScene = "Splash";

class GameApp {
  public:
    // Returns null and sets `error` on a bad settings file or override, or when no folder holds
    // the game's assets (the line names every folder tried).
    static std::unique_ptr<GameApp> Create(const AppOptions& options, std::string& error);
    ~GameApp();

    platform::Engine& engine() { return *engine_; }
    const std::string& data_dir() const { return data_dir_; }
    const std::string& assets_dir() const { return assets_dir_; }
    std::vector<std::string> scenes() const { return engine_->scene_names(); }
    // Flushes what the game stored (a normal quit); when something could not be written, says
    // so in one line on standard error.
    void Quit();

  private:
    GameApp() = default;
    std::unique_ptr<platform::Engine> engine_;
    // The bundled promotion catalogue, when the settings name no feed server of their own.
    std::unique_ptr<PromoServer> promo_server_;
    std::string data_dir_, assets_dir_, temp_dir_;
    std::string quit_line_;  // what the last Quit wrote on standard error
};

// Where the shipped assets are: the "assets_dir" setting (`setting`), else $PATROL_ASSETS, else
// beside the executable (../share/patrol/assets as installed, or assets/ next to it), else the
// source tree's assets/. A folder named by the setting or the variable is final: when it holds
// no assets, nothing else is tried.
struct AssetsSearch {
    std::string dir;                 // the folder found, or empty
    std::vector<std::string> tried;  // each folder looked in, in order, with why
    // "no game assets (a folder holding scenes/) in A (why), B (why) or C (why)".
    std::string problem() const;
};
AssetsSearch find_assets_dir(const std::string& setting);
// The folder find_assets_dir finds without a setting, else the source tree's assets/.
std::string default_assets_dir();
// A new empty folder under the system's temporary folder.
std::string make_temp_dir(const std::string& prefix);

}  // namespace app
