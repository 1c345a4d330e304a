#pragma once
// Settings: one flat key -> text table with defaults that work on a fresh machine, overridden by
// a settings file and then by the command line.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Known keys and their defaults (a settings file or --set may name only these). Each value is
// checked: the ranges below, booleans as true/false (1/0, yes/no, on/off), and a key added
// without a rule of its own takes its type from its default (a boolean, a number or text).
//   app.platform            "android" (android, ios or other)
//   app.id                  the app's identifier, "com.patrolmissions.game"
//   app.desktop "false"     a desktop build: the main menu offers to quit (patrol window sets it)
//   urls.privacy, urls.store_page, urls.more_games      the maker's pages
//   promo.feed_url.android, promo.feed_url.ios, promo.feed_url.web   the promotion feeds
//   ads.debug "false", ads.rewarded_seconds "3", ads.rewarded_completes "true"
//   open_urls "false"       hand accepted URLs to the system launcher (xdg-open)
//   http.connect_timeout_s "5" (above 0 to 3600), http.total_timeout_s "15" (to 86400)
//   http.max_text_bytes "1048576", http.max_picture_bytes "4194304"   body caps, 1 to 2^53
//   http.max_redirects "3" (0 to 100), http.max_picture_side "512" (pixels, read from the
//                                      header, 1 to 65536)
//   http.max_decode_ms "250"  CPU time a picture's decode may take before it is dropped
//                             (above 0 to 60000)
//   physics.max_steps_per_frame "10"   fixed steps one frame may run; the rest of its time
//                                      is dropped (a value below 1 counts as 1)
//   ads.rewarded_seconds 0 to 3600
//   world.traffic "true"    the town's civilian cars and passers-by (false: an empty town)
//   world.north_up "false"  the minimap keeps north up instead of turning with the player
//   gui.width "1280", gui.height "720" (1 to 16384), random.seed "12345" (a 32-bit integer)
//   data_dir ""             empty: DefaultDataDir()
//   assets_dir ""           empty: $PATROL_ASSETS, else beside the executable, else the source tree
//   input.axis.Vertical "W,UpArrow,DPadUp;S,DownArrow,DPadDown",
//   input.axis.Horizontal "D,RightArrow,DPadRight;A,LeftArrow,DPadLeft", input.axis.Brake "Space;",
//   input.axis.Fire1 "F,LeftControl,GamepadX;", input.axis.Run "LeftShift,RightShift,
//   GamepadLeftShoulder;"   keys bound to an axis: "POSITIVE KEYS;NEGATIVE KEYS", key names as
//                           scenes and "key" steps write them (KeyAxes, in the input service)
//   input.sensitivity "3", input.gravity "3", input.snap "true"   how bound axes follow keys
//   input.dead_zone "0.2"   controller sticks and triggers below it read as 0 (0 to 0.95); beyond
//                           it they set "Vertical" (left stick, right trigger), "Horizontal",
//                           "Brake" (left trigger) over the keys, and the right stick looks
//   input.wheel_step "0.1"  "Mouse ScrollWheel" per wheel notch, for one frame
//   input.drag_step "0.1"   "Mouse X" / "Mouse Y" per pixel dragged (a drag that no on-screen
//                           control takes), for one frame
//   input.look_rate "30"    "Mouse X" / "Mouse Y" a second at full right stick
//   input.wheel_rate "2", input.wheel_return "3"   how fast keys turn an on-screen wheel or
//                           handlebar towards full lock, and how fast it comes back (units a
//                           second, above 0)
// The window only (headless runs never read these):
//   window.vsync "true", window.max_dt "0.1"   a frame's measured time is clamped to max_dt
//   window.font ""          a TrueType file; empty: DejaVu Sans from the system's font folders
//   window.overlay "false"  the developer overlay at start (F1 toggles it)
//   render.debug_colliders "false"   the physics debug view at start (F2 toggles it)
//   input.keys.overlay "F1", input.keys.debug_colliders "F2"   the window's own toggles (SDL
//                           key names)
class Settings {
  public:
    // Starts with every known key at its default.
    Settings();

    // Reads a JSON object (comments allowed) of key -> string, number or bool. Returns an error
    // text naming the file and the key (unknown key, wrong type, out of range) or the line,
    // column and key (bad JSON, a number beyond double range) on failure, leaving the settings
    // unchanged.
    std::optional<std::string> LoadFile(const std::string& path);
    // "key=value" (the value may be empty or hold '='). Returns an error text on a malformed
    // pair, an unknown key or a value of the wrong type or out of range, leaving the settings
    // unchanged.
    std::optional<std::string> SetPair(std::string_view pair);
    // Whether `key` is one of the known keys above.
    static bool IsKnownKey(std::string_view key);

    // Sets any key, known or not (code's own use; files and the command line go through the
    // checked calls above).
    void Set(std::string_view key, std::string value);
    // The typed getters return `fallback` for a missing key or a text that does not read as that
    // type. Booleans read "true"/"false", "1"/"0", "yes"/"no", "on"/"off".
    std::string Get(std::string_view key, std::string_view fallback = "") const;
    int GetInt(std::string_view key, int fallback = 0) const;
    double GetDouble(std::string_view key, double fallback = 0) const;
    bool GetBool(std::string_view key, bool fallback = false) const;
    bool Has(std::string_view key) const;
    const std::map<std::string, std::string, std::less<>>& all() const { return values_; }

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

// The user's data folder for the game: $XDG_DATA_HOME (or ~/.local/share) + "/patrol-missions".
std::string DefaultDataDir();
// The "data_dir" setting, or DefaultDataDir() when it is empty.
std::string DataDir(const Settings& settings);

}  // namespace platform
