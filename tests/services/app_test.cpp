// App services: the platform from the settings, and which URLs are opened and how.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/services/app.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "support/browser_skip.h"
#include "support/temp_dir.h"

namespace {

using platform::AppServices;
using platform::Log;
using platform::RuntimePlatform;
using platform::Settings;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// Only "android" and "ios" have a platform of their own here; an unlisted word such as "web" and
// an empty setting both give Other instead of failing.
TEST(AppServices, PlatformAndIdComeFromTheSettings) {
    struct Case {
        const char* setting;
        RuntimePlatform expected;
    };
    for (const Case& c :
         {Case{"android", RuntimePlatform::Android}, Case{"ios", RuntimePlatform::IPhonePlayer},
          Case{"other", RuntimePlatform::Other}, Case{"web", RuntimePlatform::Other},
          Case{"", RuntimePlatform::Other}}) {
        Settings s;
        s.Set("app.platform", c.setting);
        Log log;
        EXPECT_EQ(AppServices(s, log).platform(), c.expected) << c.setting;
    }
    // Nothing is set here, so the id checked is the default one.
    Settings s;
    Log log;
    EXPECT_EQ(AppServices(s, log).app_id(), "com.patrolmissions.game");
}

// One row of the table below: a URL and whether OpenURL takes it.
struct UrlCase {
    const char* url;
    bool accepted;
};

// The fixture has no state; it only carries the UrlCase parameter, so each row runs as a test of
// its own with new settings, log and services.
class OpenUrlScheme : public ::testing::TestWithParam<UrlCase> {};

// An accepted URL is recorded and logs nothing; a refused one is not recorded and logs one line.
// The two outcomes never mix.
TEST_P(OpenUrlScheme, AcceptedUrlsAreRecordedOthersRefusedInOneLine) {
    Settings s;  // open_urls is false: nothing is launched
    Log log;
    AppServices app(s, log);
    const std::string url = GetParam().url;
    app.OpenURL(url);
    if (GetParam().accepted) {
        ASSERT_EQ(app.opened_urls().size(), 1u);
        EXPECT_EQ(app.opened_urls()[0], url);
        EXPECT_TRUE(log.lines().empty());
    } else {
        EXPECT_TRUE(app.opened_urls().empty());
        ASSERT_EQ(log.lines().size(), 1u);
        // A URL with a line break cannot appear unchanged in a single log line, so its exact text
        // is not compared; the check after this one still demands that no break got through.
        if (url.find('\n') == std::string::npos) {
            EXPECT_EQ(log.lines()[0].text, "OpenURL refused: " + url);
        }
        EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos);
    }
}

// The rows mark the edges of the rule. The scheme is matched without regard to case (HTTPS) but as
// a whole (httpx is refused), and something must follow it ("https:" alone is refused). A path or
// an option such as --help has no scheme at all, and a line break spoils an otherwise good https
// URL.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenUrlScheme,
    ::testing::Values(UrlCase{"https://www.patrolmissions.example/privacy-policy", true},
                      UrlCase{"http://patrolmissions.example/", true},
                      UrlCase{"HTTPS://PATROLMISSIONS.EXAMPLE/", true},
                      UrlCase{"market://details?id=com.patrolmissions.game", true},
                      UrlCase{"itms-apps://itunes.apple.com/app/id123", true},
                      UrlCase{"itms-appss://apps.apple.com/app/id123", true},
                      UrlCase{"file:///etc/passwd", false}, UrlCase{"javascript:alert(1)", false},
                      UrlCase{"ftp://patrolmissions.example/x", false},
                      UrlCase{"mailto:someone@patrolmissions.example", false},
                      UrlCase{"intent://scan/#Intent;scheme=zxing;end", false},
                      UrlCase{"httpx://patrolmissions.example", false},
                      UrlCase{"/usr/bin/xterm", false}, UrlCase{"--help", false},
                      UrlCase{"https:", false}, UrlCase{"", false},
                      UrlCase{"https://ok.example/\nsecond line", false}));

// A stand-in xdg-open on PATH that writes its arguments to a file.
class FakeLauncher {
  public:
    // With install false no script is written and PATH holds only the empty folder, so not even a
    // real xdg-open of the machine can be found.
    explicit FakeLauncher(bool install = true) {
        if (install) {
            const std::string script = dir_.file("xdg-open");
            // The script writes its argument count and first argument. It sleeps first, so a
            // caller that waited for it can be told from one that did not, and it writes to a .tmp
            // file that it then renames, so Wait never reads a half-written output.
            WriteFile(script,
                      "#!/bin/sh\n"
                      "sleep 0.3\n"
                      "printf '%s\\n' \"$#\" \"$1\" > \"" +
                          output() +
                          ".tmp\"\n"
                          "mv \"" +
                          output() + ".tmp\" \"" + output() + "\"\n");
            // Without the execute bit the script could not be started from PATH.
            chmod(script.c_str(), 0755);
        }
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("PATH")) old_path_ = old;
        std::string path = dir_.path();
        if (install) path += ":/usr/bin:/bin";
        setenv("PATH", path.c_str(), 1);
    }
    // PATH belongs to the whole process, so it is put back for the tests that follow, or removed
    // if there was none.
    ~FakeLauncher() {
        if (old_path_)
            setenv("PATH", old_path_->c_str(), 1);
        else
            unsetenv("PATH");
    }
    std::string output() const { return dir_.file("opened.txt"); }
    // The launcher's output, waiting up to `seconds` for it.
    std::optional<std::string> Wait(double seconds) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Polls every 10 ms and returns as soon as the file exists; the full time is spent only
        // when nothing was launched.
        while (std::chrono::steady_clock::now() < end) {
            if (std::filesystem::exists(output())) return ReadFile(output());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

  private:
    TempDir dir_;
    std::optional<std::string> old_path_;
};

TEST(AppServicesLaunch, AcceptedUrlGoesToXdgOpenAsOneArgumentWithoutAShell) {
    SKIP_IN_BROWSER("it starts a launcher process (a page opens a tab instead)");
    FakeLauncher launcher;
    TempDir cwd_probe;
    Settings s;
    s.Set("open_urls", "true");
    Log log;
    AppServices app(s, log);
    // Spaces, &, $( ), backticks and both quotes: a shell would split this URL or run its touch
    // command, which would leave the file "pwned" in the probe folder.
    const std::string url =
        "https://x.example/?q=a b&c=$(touch " + cwd_probe.file("pwned") + ");echo `id` \"'";
    app.OpenURL(url);
    // The script sleeps 0.3 s before it writes, so an output file already here means that OpenURL
    // did not return at once.
    EXPECT_FALSE(std::filesystem::exists(launcher.output())) << "OpenURL waited for the launcher";
    auto out = launcher.Wait(10);
    ASSERT_TRUE(out.has_value()) << "xdg-open was not started";
    // The leading 1 is the argument count: the URL arrived whole, spaces included, as a single
    // argument.
    EXPECT_EQ(*out, "1\n" + url + "\n");
    EXPECT_FALSE(std::filesystem::exists(cwd_probe.file("pwned")));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(app.opened_urls().size(), 1u);
}

TEST(AppServicesLaunch, NothingIsLaunchedUnlessTheSettingAllowsIt) {
    FakeLauncher launcher;
    Settings s;  // open_urls false
    Log log;
    AppServices app(s, log);
    app.OpenURL("https://x.example/");
    EXPECT_EQ(app.opened_urls().size(), 1u);
    // Twice the script's 0.3 s sleep, so a launcher started by mistake would have time to show
    // itself.
    EXPECT_FALSE(launcher.Wait(0.6).has_value());
}

// Launching is switched on here, so it is the refusal alone that keeps the launcher from starting.
TEST(AppServicesLaunch, RefusedUrlIsNeverLaunched) {
    FakeLauncher launcher;
    Settings s;
    s.Set("open_urls", "true");
    Log log;
    AppServices app(s, log);
    app.OpenURL("file:///etc/passwd");
    EXPECT_FALSE(launcher.Wait(0.6).has_value());
    EXPECT_EQ(log.count("OpenURL refused: file:///etc/passwd"), 1);
}

// A launcher that cannot be started does not undo the call: the URL was accepted, so it stays
// recorded, and the failure is told in the log.
TEST(AppServicesLaunch, MissingLauncherIsOneLogLineAndTheUrlStaysRecorded) {
    SKIP_IN_BROWSER("it starts a launcher process (a page opens a tab instead)");
    FakeLauncher no_launcher(/*install=*/false);  // PATH holds only an empty folder
    Settings s;
    s.Set("open_urls", "true");
    Log log;
    AppServices app(s, log);
    app.OpenURL("https://x.example/");
    EXPECT_EQ(app.opened_urls().size(), 1u);
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the start of the line is fixed; what follows it may vary.
    EXPECT_EQ(log.lines()[0].text.rfind("OpenURL: cannot start xdg-open", 0), 0u);
}

}  // namespace
