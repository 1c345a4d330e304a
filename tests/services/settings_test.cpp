// Settings: defaults that work on a fresh machine, a checked settings file, checked key=value.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/settings.h"
#include "support/temp_dir.h"

namespace {

using platform::Settings;
using test_support::TempDir;
using test_support::WriteFile;
using ::testing::HasSubstr;

// Reads a fresh Settings with no file loaded, then walks the stored entries and asks IsKnownKey
// about each one, so a default added under a key the checker rejects fails here.
TEST(Settings, DefaultsCoverEveryKnownKey) {
    Settings s;
    EXPECT_EQ(s.Get("app.platform"), "android");
    EXPECT_EQ(s.Get("app.id"), "com.patrolmissions.game");
    EXPECT_THAT(s.Get("urls.store_page"), HasSubstr("id=com.patrolmissions.game"));
    for (const char* key : {"urls.privacy", "urls.store_page", "urls.more_games",
                            "promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
        EXPECT_EQ(s.Get(key).rfind("https://", 0), 0u) << key;
    // The fallback is the opposite of the expected value, so false can only come from the stored
    // default; falling back would return true and fail.
    EXPECT_FALSE(s.GetBool("ads.debug", true));
    EXPECT_DOUBLE_EQ(s.GetDouble("ads.rewarded_seconds"), 3.0);
    EXPECT_TRUE(s.GetBool("ads.rewarded_completes"));
    EXPECT_FALSE(s.GetBool("open_urls", true));
    EXPECT_EQ(s.GetInt("gui.width"), 1280);
    EXPECT_EQ(s.GetInt("gui.height"), 720);
    EXPECT_EQ(s.GetInt("random.seed"), 12345);
    // An empty default still counts as present. DataDir relies on the empty text to choose the
    // default directory, as the last test shows.
    EXPECT_TRUE(s.Has("data_dir"));
    EXPECT_EQ(s.Get("data_dir"), "");
    for (auto& [key, value] : s.all())
        EXPECT_TRUE(Settings::IsKnownKey(key)) << key;
}

TEST(Settings, FileSetsStringsNumbersAndBooleansWithComments) {
    TempDir dir;
    const std::string path = dir.file("settings.json");
    // The text mixes both comment styles with a string, numbers and a boolean, all of which
    // LoadFile has to accept.
    WriteFile(path, R"({
        // a deployment for iOS
        "app.platform": "ios",
        "ads.rewarded_seconds": 0.5,  /* half a second */
        "gui.width": 800,
        "ads.rewarded_completes": false
    })");
    Settings s;
    EXPECT_EQ(s.LoadFile(path), std::nullopt);
    EXPECT_EQ(s.Get("app.platform"), "ios");
    // A JSON number or boolean is kept as text, so 0.5 reads back as "0.5" and false as "false";
    // the typed getters parse that text when asked.
    EXPECT_EQ(s.Get("ads.rewarded_seconds"), "0.5");
    EXPECT_EQ(s.GetInt("gui.width"), 800);
    EXPECT_EQ(s.Get("ads.rewarded_completes"), "false");
    EXPECT_FALSE(s.GetBool("ads.rewarded_completes", true));
    EXPECT_EQ(s.GetInt("gui.height"), 720);  // untouched keys keep their defaults
}

// One rejected file. The name becomes the test's suffix through the lambda at the end of the
// instantiation, so it must be unique and a valid test name. The text is the whole content of the
// file.
struct BadFileCase {
    const char* name;
    const char* text;
    std::vector<std::string> expected;  // pieces the error text names
};

class BadSettingsFile : public ::testing::TestWithParam<BadFileCase> {};

// LoadFile must be all or nothing: where a case sets app.platform to ios ahead of its bad entry,
// finding android afterwards shows that the earlier entry was not applied.
TEST_P(BadSettingsFile, ErrorNamesTheFileAndThePlaceAndChangesNothing) {
    TempDir dir;
    const std::string path = dir.file("my-settings.json");
    WriteFile(path, GetParam().text);
    Settings s;
    auto error = s.LoadFile(path);
    // ASSERT leaves the test here when there is no error, because reading *error from an empty
    // optional is undefined.
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(*error, HasSubstr(path));
    for (const auto& piece : GetParam().expected)
        EXPECT_THAT(*error, HasSubstr(piece));
    EXPECT_EQ(s.Get("app.platform"), "android");  // the good key before the bad one is not kept
    EXPECT_EQ(s.GetInt("gui.width"), 1280);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSettingsFile,
    ::testing::Values(
        BadFileCase{"UnknownKey",
                    R"({"app.platform": "ios", "open_url": true})",
                    {"unknown setting", "\"open_url\""}},
        BadFileCase{"WrongType",
                    R"({"app.platform": "ios", "gui.width": [1, 2]})",
                    {"\"gui.width\"", "string, a number or a boolean"}},
        BadFileCase{"NullValue", R"({"app.platform": "ios", "data_dir": null})", {"\"data_dir\""}},
        BadFileCase{"BadJsonLine3",
                    "{\n  \"app.platform\": \"ios\",\n  \"gui.width\": 12 34\n}",
                    {":3:", "invalid JSON"}},
        BadFileCase{"UnclosedObject", "{\n  \"app.platform\": \"ios\"\n", {":3:", "invalid JSON"}},
        BadFileCase{"NumberBeyondDoubleRange",
                    "{\n  \"app.platform\": \"ios\",\n  \"gui.width\": 1e999\n}",
                    {":3:", "\"gui.width\"", "number overflow"}},
        BadFileCase{"IntegerAsText",
                    R"({"app.platform": "ios", "gui.width": "abc"})",
                    {"\"gui.width\"", "expected an integer from 1 to 16384", "found \"abc\""}},
        BadFileCase{"IntegerOutOfRange",
                    R"({"app.platform": "ios", "gui.height": 0})",
                    {"\"gui.height\"", "from 1 to 16384", "found \"0\""}},
        BadFileCase{"IntegerAsReal",
                    R"({"app.platform": "ios", "http.max_redirects": 2.5})",
                    {"\"http.max_redirects\"", "expected an integer"}},
        BadFileCase{"TimeoutNotAboveZero",
                    R"({"app.platform": "ios", "http.connect_timeout_s": 0})",
                    {"\"http.connect_timeout_s\"", "a number above 0"}},
        BadFileCase{"NotANumber",
                    R"({"app.platform": "ios", "ads.rewarded_seconds": "nan"})",
                    {"\"ads.rewarded_seconds\"", "expected a number"}},
        BadFileCase{"BooleanAsWord",
                    R"({"app.platform": "ios", "ads.debug": "maybe"})",
                    {"\"ads.debug\"", "true or false"}},
        BadFileCase{"UnknownPlatform",
                    R"({"app.platform": "windows"})",
                    {"\"app.platform\"", "one of android ios other"}},
        BadFileCase{"TextAsNumber",
                    R"({"app.platform": "ios", "app.id": 5})",
                    {"\"app.id\"", "expected a string"}},
        BadFileCase{"NotAnObject", R"(["app.platform", "ios"])", {"JSON object"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, MissingFileIsAnErrorNamingIt) {
    Settings s;
    auto error = s.LoadFile("/nonexistent/patrol/settings.json");
    ASSERT_TRUE(error.has_value());
    EXPECT_THAT(*error, HasSubstr("/nonexistent/patrol/settings.json"));
}

TEST(Settings, SetPairChecksKeyAndShape) {
    Settings s;
    EXPECT_EQ(s.SetPair("open_urls=true"), std::nullopt);
    EXPECT_TRUE(s.GetBool("open_urls"));
    // The value holds a second '=', which has to survive as part of the address.
    EXPECT_EQ(s.SetPair("urls.privacy=https://x.example/?a=b"), std::nullopt);
    EXPECT_EQ(s.Get("urls.privacy"), "https://x.example/?a=b");  // split at the first '='
    // Empty text is a valid value for this key, unlike for gui.width, which the table in the next
    // test rejects.
    EXPECT_EQ(s.SetPair("data_dir="), std::nullopt);
    EXPECT_EQ(s.Get("data_dir"), "");

    auto unknown = s.SetPair("app.plattform=ios");
    ASSERT_TRUE(unknown.has_value());
    EXPECT_THAT(*unknown, HasSubstr("\"app.plattform\""));
    EXPECT_EQ(s.Get("app.platform"), "android");
    // A pair with no '=' at all and a pair with an empty key are both errors.
    EXPECT_TRUE(s.SetPair("app.platform").has_value());
    EXPECT_TRUE(s.SetPair("=ios").has_value());
}

TEST(Settings, SetPairChecksTypeAndRangeAndChangesNothingOnError) {
    // The limits are tested close to the edge: 2147483648 is one more than the seed's maximum.
    // Boolean words ignore case, so On passes, while platform names do not, so Android fails.
    struct Case {
        const char* pair;
        const char* error;  // a piece of the error, or null when the pair is good
    } cases[] = {
        {"http.max_text_bytes=-5", "expected an integer from 1 to"},
        {"http.max_text_bytes=0x10", "expected an integer"},
        {"http.max_text_bytes=2048", nullptr},
        {"random.seed=2147483648", "from -2147483648 to 2147483647"},
        {"random.seed=-7", nullptr},
        {"gui.width=", "expected an integer"},
        {"ads.rewarded_seconds=0.25", nullptr},
        {"ads.rewarded_seconds=-1", "a number from 0 to 3600"},
        {"http.total_timeout_s=inf", "expected a number"},
        {"open_urls=On", nullptr},
        {"open_urls=2", "true or false"},
        {"app.platform=other", nullptr},
        {"app.platform=Android", "one of android ios other"},
        {"data_dir=", nullptr},
    };
    // A new Settings for each case keeps one accepted pair from affecting the next.
    for (const Case& c : cases) {
        Settings s;
        // Plain auto drops any reference, so this holds the state from before SetPair for the
        // comparison below.
        const auto all_before = s.all();
        auto error = s.SetPair(c.pair);
        if (!c.error) {
            EXPECT_EQ(error, std::nullopt) << c.pair;
            continue;
        }
        ASSERT_TRUE(error.has_value()) << c.pair;
        // Takes the characters before the first '=': for "gui.width=" find returns 9, giving
        // "gui.width". Pairs in the table therefore need an '='.
        const std::string key(c.pair, std::string_view(c.pair).find('='));
        EXPECT_THAT(*error, HasSubstr("\"" + key + "\"")) << c.pair;
        EXPECT_THAT(*error, HasSubstr(c.error)) << c.pair;
        EXPECT_EQ(s.all(), all_before) << c.pair;
    }
}

TEST(Settings, TypedGettersFallBackOnTextThatDoesNotRead) {
    Settings s;
    // Set stores the text without the checks SetPair makes, which is how unreadable values get in
    // for the getters to meet.
    s.Set("gui.width", "wide");
    // A number followed by other characters does not count as read, so the getter gives 1.0 and
    // not 2.5.
    s.Set("ads.rewarded_seconds", "2.5s");
    s.Set("ads.debug", "maybe");
    EXPECT_EQ(s.GetInt("gui.width", 99), 99);
    EXPECT_DOUBLE_EQ(s.GetDouble("ads.rewarded_seconds", 1.0), 1.0);
    EXPECT_TRUE(s.GetBool("ads.debug", true));
    EXPECT_EQ(s.GetInt("no.such.key", 4), 4);
    // Each loop passes the opposite fallback, so a word that is not recognised fails the check.
    for (const char* yes : {"true", "TRUE", "1", "yes", "on"}) {
        s.Set("ads.debug", yes);
        EXPECT_TRUE(s.GetBool("ads.debug", false)) << yes;
    }
    for (const char* no : {"false", "0", "no", "Off"}) {
        s.Set("ads.debug", no);
        EXPECT_FALSE(s.GetBool("ads.debug", true)) << no;
    }
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // The old value is copied before the change, since setenv may invalidate the pointer getenv
    // returned. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that was unset before is removed again, not left as an empty string.
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object; the string literals used
    // below do.
    const char* name_;
    // Empty optional means the variable did not exist, which differs from existing with empty
    // text.
    std::optional<std::string> old_;
};

TEST(Settings, DataDirFollowsXdgThenHome) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/srv/xdg");
        EXPECT_EQ(platform::DefaultDataDir(), "/srv/xdg/patrol-missions");
    }
    {
        // XDG_DATA_HOME has to be absent here, or a value from the machine running the test would
        // win over HOME.
        ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        ScopedEnv home("HOME", "/home/player");
        EXPECT_EQ(platform::DefaultDataDir(), "/home/player/.local/share/patrol-missions");
        Settings s;
        EXPECT_EQ(platform::DataDir(s), "/home/player/.local/share/patrol-missions");
        // A non-empty data_dir is used exactly as given, with no patrol-missions folder added.
        s.Set("data_dir", "/tmp/elsewhere");
        EXPECT_EQ(platform::DataDir(s), "/tmp/elsewhere");
    }
}

}  // namespace
