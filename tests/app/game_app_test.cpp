// The game put together: the notice when progress cannot be saved, and settings that are bad
// files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "app/game_app.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;
using test_support::WriteFile;

// Each case prepares the data folder in its own way, then creates the game and compares standard
// error with the notice kept for the menu. Creation must succeed in all of them.
TEST(GameAppStore, UnusableDataFolderIsOneLineOnStandardErrorAndANoticeForTheMenu) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // Spoils the data folder `data` (ROOT/parent/data, nothing of it made yet), or not.
        std::function<void(const fs::path& data)> spoil;
        bool saved;
    } cases[] = {
        {"a folder still to be made", [](const fs::path&) {}, true},
        {"the data folder is a file",
         [](const fs::path& d) {
             // The parent has to exist before a file can be written in the data folder's place.
             fs::create_directories(d.parent_path());
             WriteFile(d, "x");
         },
         false},
        {"its parent is a file", [](const fs::path& d) { WriteFile(d.parent_path(), "x"); }, false},
        {"progress.db is a folder",
         [](const fs::path& d) { fs::create_directories(d / "progress.db"); }, false},
        {"progress.db is garbage",
         [](const fs::path& d) {
             fs::create_directories(d);
             WriteFile(d / "progress.db", "level=3\n");
         },
         false},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so nothing spoiled by one case reaches the next.
        TempDir dir;
        const std::string data = dir.path() + "/parent/data";
        c.spoil(data);
        app::AppOptions options;
        options.data_dir = data;
        options.serve_promo = false;
        std::string error;
        ::testing::internal::CaptureStderr();
        auto game = app::GameApp::Create(options, error);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(game, nullptr) << c.what << ": " << error;
        platform::Storage& storage = game->engine().storage();
        if (c.saved) {
            EXPECT_EQ(err, "") << c.what;
            // A usable folder leaves both outputs empty, and the checks for a failed store are
            // skipped.
            EXPECT_EQ(storage.TakeSaveNotice(), "") << c.what;
            continue;
        }
        const std::string prefix = "progress will not be saved: " + data + ": ";
        // Only the prefix with the folder's path is fixed; the reason after it differs between
        // cases.
        EXPECT_EQ(err.rfind(prefix, 0), 0u) << c.what << ": " << err;
        // Exactly one newline means exactly one line, with nothing else printed during creation.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        // The notice is the same text without the line's newline.
        EXPECT_EQ(storage.TakeSaveNotice() + "\n", err) << c.what;
        EXPECT_EQ(storage.TakeSaveNotice(), "") << c.what << ": shown once";
        // The game plays on, in memory.
        game->engine().prefs().SetInt("level", 4);
        // The fallback of 1 differs from the stored 4, so the value read must come from the write.
        EXPECT_EQ(game->engine().prefs().GetInt("level", 1), 4) << c.what;
    }
}

// The main menu of the shipped scene shows the notice on its first arrival of the run only.
TEST(GameAppStore, TheMainMenuShowsTheNoticeOnItsFirstArrival) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "progress saved" : "progress not saved");
        TempDir dir;
        app::AppOptions options;
        // In the unsaved case a plain file sits where the data folder should be, which makes the
        // store unusable.
        options.data_dir = dir.file(saved ? "data" : "a-file");
        if (!saved) WriteFile(options.data_dir, "x");
        options.serve_promo = false;
        std::string error;
        ::testing::internal::CaptureStderr();
        auto game = app::GameApp::Create(options, error);
        ::testing::internal::GetCapturedStderr();
        ASSERT_NE(game, nullptr) << error;
        platform::Engine& engine = game->engine();
        // Read without taking it: TakeSaveNotice would use it up, and the menu would have nothing
        // to show.
        const std::string notice = engine.storage().save_notice();
        ASSERT_EQ(notice.empty(), saved);
        // The order matters: the same engine loads the menu twice, and only the first arrival may
        // show the notice.
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first arrival" : "second arrival");
            ASSERT_EQ(engine.load_scene_now("MainMenu"), "");
            engine.frames(1);
            platform::GameObject* label = engine.FindAny("MainMenuCanvas/txtSaveNotice");
            ASSERT_NE(label, nullptr);
            const bool shown = first && !saved;
            EXPECT_EQ(label->activeInHierarchy(), shown);
            // The text is checked along with the visibility, so a hidden label must also be empty.
            EXPECT_EQ(label->GetComponent<platform::Text>()->text, shown ? notice : "");
        }
    }
}

TEST(GameAppSettings, AValueOfTheWrongTypeIsABadOverrideNamingTheKey) {
    TempDir dir;
    app::AppOptions options;
    options.keep_storage_in_memory = true;
    options.serve_promo = false;
    // The first override is valid and the second is not, so the error has to name the key actually
    // at fault.
    options.sets = {"gui.width=800", "http.max_text_bytes=-5"};
    std::string error;
    EXPECT_EQ(app::GameApp::Create(options, error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("\"http.max_text_bytes\""));

    // The overrides are removed so that the settings file is the only possible cause of the second
    // failure.
    options.sets = {};
    options.settings_file = dir.file("settings.json");
    WriteFile(options.settings_file, R"({"gui.width": "abc"})");
    // Cleared so that the message from the first failure cannot satisfy the checks below.
    error.clear();
    EXPECT_EQ(app::GameApp::Create(options, error), nullptr);
    // For a bad file the message must give both the file's path and the key.
    EXPECT_THAT(error, ::testing::HasSubstr(options.settings_file));
    EXPECT_THAT(error, ::testing::HasSubstr("\"gui.width\""));
}

}  // namespace
