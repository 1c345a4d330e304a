#pragma once
// App services: which platform we run on, the app's identifier, opening links.

#include <string>
#include <vector>

namespace platform {

class Settings;
class Log;

enum class RuntimePlatform { Android, IPhonePlayer, Other };

class AppServices {
  public:
    AppServices(const Settings& settings, Log& log);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // From "app.platform": android -> Android, ios -> IPhonePlayer, anything else -> Other.
    RuntimePlatform platform() const;
    // "app.id".
    std::string app_id() const;
    // A URL whose scheme is not allowed (or that holds control characters) is refused with the
    // log line "OpenURL refused: <url>" and not recorded. An accepted URL is recorded and, only
    // when the "open_urls" setting is true, handed to xdg-open (posix_spawnp, no shell, not
    // waited for).
    void OpenURL(const std::string& url);
    // The accepted URLs, in order.
    const std::vector<std::string>& opened_urls() const { return opened_; }
    // The scheme (case-insensitive) is http, https, market, itms-apps or itms-appss and something
    // follows its ':'.
    static bool IsAllowedScheme(const std::string& url);

    // "app.desktop": the game runs on a desktop, where the player may quit it from the menu.
    bool desktop() const;
    // The player asked to quit (a desktop's front end closes after the frame); the log line
    // "Quit" says so. Ignored, with no line, where quitting is not the player's (not desktop).
    void Quit();
    bool quit_requested() const { return quit_; }

  private:
    // Collects launchers that have exited, without waiting for the others.
    void ReapLaunchers();

    const Settings& settings_;
    Log& log_;
    std::vector<std::string> opened_;
    std::vector<int> launchers_;  // process ids of xdg-open runs not yet collected
    bool quit_ = false;
};

}  // namespace platform
