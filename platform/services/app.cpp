#include "platform/services/app.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/services/log.h"
#include "platform/services/settings.h"

extern char** environ;

namespace platform {
namespace {

#ifdef __EMSCRIPTEN__
// clang-format off
// In a browser a link opens in a new tab, apart from the game's page.
EM_JS(void, open_in_new_tab, (const char* url), {
    if (typeof window !== "undefined") window.open(UTF8ToString(url), "_blank", "noopener");
});
// clang-format on
#endif

constexpr std::string_view kAllowedSchemes[] = {"http", "https", "market", "itms-apps",
                                                "itms-appss"};

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and count as
// control characters.
bool HasControlCharacters(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The URL as one printable log line.
std::string Printable(std::string s) {
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return s;
}

}  // namespace

AppServices::AppServices(const Settings& settings, Log& log) : settings_(settings), log_(log) {}

AppServices::~AppServices() {
    ReapLaunchers();
}

RuntimePlatform AppServices::platform() const {
    std::string p = settings_.Get("app.platform");
    if (p == "android") return RuntimePlatform::Android;
    if (p == "ios") return RuntimePlatform::IPhonePlayer;
    return RuntimePlatform::Other;
}

std::string AppServices::app_id() const {
    return settings_.Get("app.id");
}

bool AppServices::desktop() const {
    return settings_.GetBool("app.desktop", false);
}

void AppServices::Quit() {
    if (!desktop() || quit_) return;
    quit_ = true;
    log_.write("Quit");
}

bool AppServices::IsAllowedScheme(const std::string& url) {
    auto colon = url.find(':');
    // A colon in last place is refused too: for "http:" it is at 4, and 4 + 1 equals the size.
    if (colon == std::string::npos || colon + 1 == url.size()) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(kAllowedSchemes), std::end(kAllowedSchemes), scheme) !=
           std::end(kAllowedSchemes);
}

void AppServices::OpenURL(const std::string& url) {
    if (!IsAllowedScheme(url) || HasControlCharacters(url)) {
        log_.write("OpenURL refused: " + Printable(url));
        return;
    }
    opened_.push_back(url);
    if (!settings_.GetBool("open_urls")) return;
#ifdef __EMSCRIPTEN__
    open_in_new_tab(url.c_str());
#else
    ReapLaunchers();
    // No shell: the URL is one argument of xdg-open, whatever characters it holds. Its own
    // process group, so a Ctrl-C aimed at the game does not reach the browser.
    std::string arg = url;
    char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        log_.write(std::string("OpenURL: cannot start xdg-open: ") + std::strerror(rc));
        return;
    }
    launchers_.push_back(pid);
#endif
}

void AppServices::ReapLaunchers() {
    std::erase_if(launchers_, [](int pid) {
        int status = 0;
        // WNOHANG makes waitpid return 0 for a child still running, which keeps it listed.
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;  // exited, or not ours to wait for any more
    });
}

}  // namespace platform
