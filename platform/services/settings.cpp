/*
 * Keeps every setting as text in one map and turns it into a number or boolean when a getter asks.
 * The constructor fills the map with the defaults; LoadFile and SetPair then replace values, and a
 * later call wins over an earlier one. Both accept only keys of the default table and pass the
 * text through CheckValue, which gets its rule from RuleFor. Set skips these checks, so the typed
 * getters still have to cope with text that does not parse. The functions at the end work out the
 * data folder from a setting or the environment.
 */
#include "platform/services/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/core/number_text.h"
#include "platform/scene_io/json_text.h"
#include "platform/services/log.h"

namespace platform {
namespace {

// Every key a settings file may name, with the deployment's defaults.
constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
    {"app.platform", "android"},
    {"app.id", "com.patrolmissions.game"},
    {"app.desktop", "false"},
    {"urls.privacy", "https://www.patrolmissions.example/privacy-policy"},
    {"urls.store_page", "https://play.google.com/store/apps/details?id=com.patrolmissions.game"},
    {"urls.more_games", "https://play.google.com/store/apps/developer?id=Patrol+Missions+Studio"},
    {"promo.feed_url.android", "https://promo.patrolmissions.example/Int_Lumo_Google.xml"},
    {"promo.feed_url.ios", "https://promo.patrolmissions.example/Int_Lumo_Apple.xml"},
    {"promo.feed_url.web", "https://promo.patrolmissions.example/Int_Lumo_Google.xml"},
    {"http.connect_timeout_s", "5"},
    {"http.total_timeout_s", "15"},
    {"http.max_text_bytes", "1048576"},
    {"http.max_picture_bytes", "4194304"},
    {"http.max_redirects", "3"},
    {"http.max_picture_side", "512"},
    {"http.max_decode_ms", "250"},
    {"ads.debug", "false"},
    {"ads.rewarded_seconds", "3"},
    {"ads.rewarded_completes", "true"},
    {"open_urls", "false"},
    {"physics.max_steps_per_frame", "10"},
    {"world.traffic", "true"},
    {"world.north_up", "false"},
    {"gui.width", "1280"},
    {"gui.height", "720"},
    {"random.seed", "12345"},
    {"data_dir", ""},
    {"assets_dir", ""},
    {"input.axis.Vertical", "W,UpArrow,DPadUp;S,DownArrow,DPadDown"},
    {"input.axis.Horizontal", "D,RightArrow,DPadRight;A,LeftArrow,DPadLeft"},
    {"input.axis.Brake", "Space;"},
    {"input.axis.Fire1", "F,LeftControl,GamepadX;"},
    {"input.axis.Run", "LeftShift,RightShift,GamepadLeftShoulder;"},
    {"input.sensitivity", "3"},
    {"input.gravity", "3"},
    {"input.snap", "true"},
    {"input.dead_zone", "0.2"},
    {"input.wheel_step", "0.1"},
    {"input.drag_step", "0.1"},
    {"input.look_rate", "30"},
    {"input.wheel_rate", "2"},
    {"input.wheel_return", "3"},
    {"window.vsync", "true"},
    {"window.max_dt", "0.1"},
    {"window.font", ""},
    {"window.overlay", "false"},
    {"render.debug_colliders", "false"},
    {"input.keys.overlay", "F1"},
    {"input.keys.debug_colliders", "F2"},
};

// What a key's value must be. Keys without a rule here take one from their default: "true" or
// "false" a boolean, a number any finite number, anything else text.
enum class Kind { Text, Bool, Integer, Number, Choice };
// The table below fills these fields by position, so their order matters. An entry that stops
// after `hi` has a closed lower end and no choices.
struct Rule {
    std::string_view key;
    Kind kind;
    double lo = 0, hi = 0;          // Integer and Number: the range, both ends included
    bool lo_open = false;           // Number: lo itself is out of range
    std::string_view choices = {};  // Choice: the allowed words, separated by spaces
};
constexpr double kMaxBytes = 9007199254740992.0;  // 2^53: read exactly as a double
// LoadFile and SetPair test IsKnownKey before they look for a rule, so a key listed here has no
// effect unless kDefaults names it too. The defaults themselves are stored without being checked
// against these ranges.
constexpr Rule kRules[] = {
    {"app.platform", Kind::Choice, 0, 0, false, "android ios other"},
    {"http.connect_timeout_s", Kind::Number, 0, 3600, true},
    {"http.total_timeout_s", Kind::Number, 0, 86400, true},
    {"http.max_text_bytes", Kind::Integer, 1, kMaxBytes},
    {"http.max_picture_bytes", Kind::Integer, 1, kMaxBytes},
    {"http.max_redirects", Kind::Integer, 0, 100},
    {"http.max_picture_side", Kind::Integer, 1, 65536},
    {"http.max_decode_ms", Kind::Number, 0, 60000, true},
    {"ads.rewarded_seconds", Kind::Number, 0, 3600},
    {"gui.width", Kind::Integer, 1, 16384},
    {"gui.height", Kind::Integer, 1, 16384},
    {"random.seed", Kind::Integer, -2147483648.0, 2147483647.0},
    {"input.dead_zone", Kind::Number, 0, 0.95},
    {"input.wheel_step", Kind::Number, 0, 100},
    {"input.drag_step", Kind::Number, 0, 100},
    {"input.look_rate", Kind::Number, 0, 1000},
    {"input.wheel_rate", Kind::Number, 0, 1000, true},
    {"input.wheel_return", Kind::Number, 0, 1000, true},
};

// Declared ahead because CheckValue uses it before its definition.
std::optional<bool> ReadBool(std::string_view text);

// The rule for `key` (a known key), given or taken from its default.
Rule RuleFor(std::string_view key) {
    // Explicit rules go first: "http.max_redirects" defaults to "3", which the inference below
    // would take for any finite number, letting 2.5 through.
    for (const Rule& r : kRules)
        if (r.key == key) return r;
    for (const auto& [k, v] : kDefaults) {
        if (k != key) continue;
        if (v == "true" || v == "false") return {key, Kind::Bool};
        double d = 0;
        auto [end, ec] = read_number(v.data(), v.data() + v.size(), d);
        // The whole default has to parse as a number, and an empty one, such as that of
        // "data_dir", stays text. So "input.gravity" with its "3" accepts -1.5 as well. The widest
        // possible range stands for "no limit", which Range recognises.
        if (!v.empty() && ec == std::errc() && end == v.data() + v.size())
            return {key, Kind::Number, -std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    }
    return {key, Kind::Text};
}

// The range as words for an error message, with a leading space so that it can follow "a number"
// directly: " from 1 to 16384" for "gui.width", " above 0 to 3600" for "http.connect_timeout_s". A
// rule without limits adds nothing.
std::string Range(const Rule& r) {
    if (r.lo <= -std::numeric_limits<double>::max()) return "";
    return std::string(r.lo_open ? " above " : " from ") + format_number(r.lo) + " to " +
           format_number(r.hi);
}

// Why `text` is not a value of `key`, or nothing when it is.
std::optional<std::string> CheckValue(std::string_view key, const std::string& text) {
    const Rule r = RuleFor(key);
    const std::string found = ", found \"" + text + "\"";
    switch (r.kind) {
        case Kind::Text:
            return std::nullopt;
        case Kind::Bool:
            if (ReadBool(text)) return std::nullopt;
            return "expected true or false" + found;
        case Kind::Choice: {
            std::string_view words = r.choices;
            // Compares one word at a time, so "android ios" does not match although it occurs in
            // the list. For "ios" the first pass rejects "android" and leaves "ios other", whose
            // first word matches. At the last word `space` is npos, and substr then yields all
            // that remains.
            while (!words.empty()) {
                const size_t space = words.find(' ');
                if (words.substr(0, space) == text) return std::nullopt;
                words = space == std::string_view::npos ? "" : words.substr(space + 1);
            }
            return "expected one of " + std::string(r.choices) + found;
        }
        case Kind::Integer: {
            long long v = 0;
            // from_chars stops at the first character that does not fit and still reports success:
            // "12px" gives 12. Comparing `end` with the end of the text is what refuses it, and
            // "1e3" likewise. A number too large for long long sets `ec`.
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
            const bool whole =
                !text.empty() && ec == std::errc() && end == text.data() + text.size();
            if (whole && v >= r.lo && v <= r.hi) return std::nullopt;
            return "expected an integer" + Range(r) + found;
        }
        case Kind::Number: {
            double v = 0;
            auto [end, ec] = read_number(text.data(), text.data() + text.size(), v);
            const bool whole =
                !text.empty() && ec == std::errc() && end == text.data() + text.size();
            // With an open lower end a timeout of 0 is refused and 0.5 passes; "input.dead_zone"
            // has a closed one, so 0 is a valid value there.
            const bool above = r.lo_open ? v > r.lo : v >= r.lo;
            if (whole && std::isfinite(v) && above && v <= r.hi) return std::nullopt;
            return "expected a number" + Range(r) + found;
        }
    }
    return std::nullopt;
}

// The JSON value as settings text, or nothing for a type that settings do not hold.
std::optional<std::string> ValueText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
    // Asked before is_number_integer, which is also true for unsigned values: one above the signed
    // 64-bit range would otherwise come out negative.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) return format_number(v.get<double>());
    return std::nullopt;
}

// tolower is undefined for negative values other than EOF, and a plain char of a UTF-8 text can be
// negative, hence the cast to unsigned char.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// CheckValue and GetBool share this list, so a word accepted on the way in is understood on the
// way out. Case does not matter ("Yes" is true), but surrounding spaces do, and an empty text is
// neither true nor false.
std::optional<bool> ReadBool(std::string_view text) {
    std::string s = Lower(text);
    if (s == "true" || s == "1" || s == "yes" || s == "on") return true;
    if (s == "false" || s == "0" || s == "no" || s == "off") return false;
    return std::nullopt;
}

}  // namespace

// Since every default goes into the map, a known key is found from the start, and a getter's
// fallback for a missing key matters only for keys outside the table.
Settings::Settings() {
    for (auto& [key, value] : kDefaults)
        values_.emplace(key, value);
}

bool Settings::IsKnownKey(std::string_view key) {
    return std::any_of(std::begin(kDefaults), std::end(kDefaults),
                       [&](const auto& kv) { return kv.first == key; });
}

// Returns nothing on success, otherwise a message about the first problem met.
std::optional<std::string> Settings::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "settings file " + path + ": cannot be read";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return "settings file " + path + ": cannot be read";

    nlohmann::json doc;
    if (auto err = parse_json_text(text, doc))
        return "settings file " + path + ":" + std::to_string(err->line) + ":" +
               std::to_string(err->column) + ": " + err->what();
    // Keys are flat, dotted names: {"gui.width": 800} works, while {"gui": {"width": 800}} is
    // refused below because "gui" is not a known key.
    if (!doc.is_object()) return "settings file " + path + ": expected a JSON object of settings";

    // Check everything first, so a bad file changes nothing.
    std::map<std::string, std::string, std::less<>> staged;
    for (auto& [key, value] : doc.items()) {
        if (!IsKnownKey(key)) return "settings file " + path + ": unknown setting \"" + key + "\"";
        auto text_value = ValueText(value);
        if (!text_value)
            return "settings file " + path + ": setting \"" + key +
                   "\" must be a string, a number or a boolean";
        const Kind kind = RuleFor(key).kind;
        // CheckValue accepts any text for a Text key, so without this test a bare 5 would become
        // the value of "app.id". The other kinds accept quoted and bare values alike: 800 and
        // "800" are the same for "gui.width".
        if ((kind == Kind::Text || kind == Kind::Choice) && !value.is_string())
            return "settings file " + path + ": setting \"" + key +
                   "\": expected a string, found " + value.dump();
        if (auto bad = CheckValue(key, *text_value))
            return "settings file " + path + ": setting \"" + key + "\": " + *bad;
        staged[key] = std::move(*text_value);
    }
    // Only keys the file names are replaced; the rest keep their defaults or what an earlier call
    // gave them.
    for (auto& [key, value] : staged)
        values_[key] = std::move(value);
    return std::nullopt;
}

std::optional<std::string> Settings::SetPair(std::string_view pair) {
    // Splits at the first '=', so the value may contain more of them: "urls.privacy=a=b" stores
    // "a=b". An empty key is refused, but an empty value goes on to the check, and "data_dir="
    // passes as text.
    auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return "setting \"" + std::string(pair) + "\": expected key=value";
    std::string_view key = pair.substr(0, eq);
    if (!IsKnownKey(key)) return "unknown setting \"" + std::string(key) + "\"";
    std::string value(pair.substr(eq + 1));
    if (auto bad = CheckValue(key, value)) return "setting \"" + std::string(key) + "\": " + *bad;
    values_.insert_or_assign(std::string(key), std::move(value));
    return std::nullopt;
}

// Neither the key nor the value is checked: an unknown key is added, and a malformed number shows
// up only as the fallback of the getter that reads it.
void Settings::Set(std::string_view key, std::string value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

// The fallback is for a missing key only; a value stored as empty text is returned empty.
std::string Settings::Get(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string(fallback) : it->second;
}

int Settings::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& s = it->second;
    int v = 0;
    // The whole text must be an int, so "2.5" gives the fallback and not 2. So does a number
    // beyond the range of int, such as 3000000000, which the rule for "http.max_text_bytes"
    // admits; such a key needs GetDouble.
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : fallback;
}

double Settings::GetDouble(std::string_view key, double fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& s = it->second;
    double v = 0;
    auto [end, ec] = read_number(s.data(), s.data() + s.size(), v);
    // Trailing characters give the fallback here too: "0.2s" is not read as 0.2. The ranges of
    // kRules are not applied again, so a value that came through Set may lie outside them.
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // Falls back for text that is no boolean word as well as for a missing key.
    return ReadBool(it->second).value_or(fallback);
}

// True for each key with a default, even an empty one, so it does not tell whether anyone has set
// the key.
bool Settings::Has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

// Tries XDG_DATA_HOME, then HOME, then the user database, and last the current folder. With HOME
// at "/home/me" and no XDG value the result is "/home/me/.local/share/patrol-missions". The path
// is only put together here; nothing is created on disk.
std::string DefaultDataDir() {
    std::string base;
    // The XDG base-directory rules ignore a relative value.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            // The entry lives in static storage that a later getpwuid call may overwrite; its
            // folder is copied into `base` before this function returns.
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : ".";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/patrol-missions";
}

// A folder given in the settings is used exactly as written, without "/patrol-missions" appended.
// The default for "data_dir" is empty, which selects DefaultDataDir.
std::string DataDir(const Settings& settings) {
    std::string dir = settings.Get("data_dir");
    return dir.empty() ? DefaultDataDir() : dir;
}

}  // namespace platform
