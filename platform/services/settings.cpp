#include "platform/services/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/services/log.h"

namespace platform {
namespace {

// Every key a settings file may name, with the deployment's defaults.
constexpr std::pair<std::string_view, std::string_view> kDefaults[] = {
    {"app.platform", "android"},
    {"app.id", "com.patrolmissions.game"},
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
    {"http.max_picture_side", "4096"},
    {"ads.debug", "false"},
    {"ads.rewarded_seconds", "3"},
    {"ads.rewarded_completes", "true"},
    {"open_urls", "false"},
    {"gui.width", "1280"},
    {"gui.height", "720"},
    {"random.seed", "12345"},
    {"data_dir", ""},
    {"assets_dir", ""},
    {"window.vsync", "true"},
    {"window.max_dt", "0.1"},
    {"window.font", ""},
    {"window.overlay", "false"},
    {"render.debug_colliders", "false"},
    {"input.sensitivity", "3"},
    {"input.gravity", "3"},
    {"input.dead_zone", "0.2"},
    {"input.keys.vertical_up", "W,Up"},
    {"input.keys.vertical_down", "S,Down"},
    {"input.keys.horizontal_right", "D,Right"},
    {"input.keys.horizontal_left", "A,Left"},
    {"input.keys.brake", "Space"},
    {"input.keys.overlay", "F1"},
    {"input.keys.debug_colliders", "F2"},
    {"input.wheel_step", "0.1"},
    {"input.drag_step", "0.1"},
};

// 1-based line and column of a byte offset into `text`.
std::pair<size_t, size_t> LineColumn(const std::string& text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// The JSON value as settings text, or nothing for a type that settings do not hold.
std::optional<std::string> ValueText(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return std::string(v.get<bool>() ? "true" : "false");
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_number_float()) return format_number(v.get<double>());
    return std::nullopt;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

Settings::Settings() {
    for (auto& [key, value] : kDefaults)
        values_.emplace(key, value);
}

bool Settings::IsKnownKey(std::string_view key) {
    return std::any_of(std::begin(kDefaults), std::end(kDefaults),
                       [&](const auto& kv) { return kv.first == key; });
}

std::optional<std::string> Settings::LoadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "settings file " + path + ": cannot be read";
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return "settings file " + path + ": cannot be read";

    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/true,
                                    /*ignore_comments=*/true);
    } catch (const nlohmann::json::parse_error& e) {
        // e.byte is the 1-based offset of the character where parsing stopped.
        auto [line, column] = LineColumn(text, e.byte > 0 ? e.byte - 1 : 0);
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] parse error at ...: " preamble.
        if (auto colon = what.find(": "); colon != std::string::npos) what = what.substr(colon + 2);
        return "settings file " + path + ":" + std::to_string(line) + ":" + std::to_string(column) +
               ": invalid JSON: " + what;
    }
    if (!doc.is_object()) return "settings file " + path + ": expected a JSON object of settings";

    // Check everything first, so a bad file changes nothing.
    std::map<std::string, std::string, std::less<>> staged;
    for (auto& [key, value] : doc.items()) {
        if (!IsKnownKey(key)) return "settings file " + path + ": unknown setting \"" + key + "\"";
        auto text_value = ValueText(value);
        if (!text_value)
            return "settings file " + path + ": setting \"" + key +
                   "\" must be a string, a number or a boolean";
        staged[key] = std::move(*text_value);
    }
    for (auto& [key, value] : staged)
        values_[key] = std::move(value);
    return std::nullopt;
}

std::optional<std::string> Settings::SetPair(std::string_view pair) {
    auto eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return "setting \"" + std::string(pair) + "\": expected key=value";
    std::string_view key = pair.substr(0, eq);
    if (!IsKnownKey(key)) return "unknown setting \"" + std::string(key) + "\"";
    values_.insert_or_assign(std::string(key), std::string(pair.substr(eq + 1)));
    return std::nullopt;
}

void Settings::Set(std::string_view key, std::string value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

std::string Settings::Get(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string(fallback) : it->second;
}

int Settings::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& s = it->second;
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : fallback;
}

double Settings::GetDouble(std::string_view key, double fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& s = it->second;
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && end == s.data() + s.size() && !s.empty() ? v : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    std::string s = Lower(it->second);
    if (s == "true" || s == "1" || s == "yes" || s == "on") return true;
    if (s == "false" || s == "0" || s == "no" || s == "off") return false;
    return fallback;
}

bool Settings::Has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

std::string DefaultDataDir() {
    std::string base;
    // The XDG base-directory rules ignore a relative value.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const passwd* pw = getpwuid(getuid());
            home = pw && pw->pw_dir ? pw->pw_dir : ".";
        }
        base = std::string(home) + "/.local/share";
    }
    return base + "/patrol-missions";
}

std::string DataDir(const Settings& settings) {
    std::string dir = settings.Get("data_dir");
    return dir.empty() ? DefaultDataDir() : dir;
}

}  // namespace platform
