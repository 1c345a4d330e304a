// The game put together: the notices when progress cannot be saved, at start and in play, and
// settings that are bad files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/game_app.h"
#include "app/scenario.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "platform/ui/ui.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_patrol.h"
#include "tests/support/temp_dir.h"

namespace {

using test_support::TempDir;
using test_support::WriteFile;

// Starts the whole game in-process on temporary data folders and checks what the terminal, the
// debug log and the on-screen label say when progress cannot be stored, and how the start is
// refused when assets or settings are unusable. Options go into GameApp::Create, which gives a
// game, or null with the reason in `error`; a store that cannot be used still gives a game.
// Failures in play come from a LockHolder on progress.db, with SetInt followed by Flush as the
// save. Standard error and the PATROL_ASSETS variable belong to the process, so captures are
// closed and the variable is unset again.
TEST(GameAppStore, UnusableDataFolderIsOneLineOnStandardErrorAndANoticeForTheMenu) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        // Spoils the data folder `data` (ROOT/parent/data, nothing of it made yet), or not.
        std::function<void(const fs::path& data)> spoil;
        // True when the folder can be used: the start then prints nothing and leaves no notice.
        // False expects both, with the same text.
        bool saved;
    } cases[] = {
        {"a folder still to be made", [](const fs::path&) {}, true},
        {"the data folder is a file",
         [](const fs::path& d) {
             // Nothing exists below the temporary root yet, so the parent has to be made before a
             // plain file can take the data folder's place.
             fs::create_directories(d.parent_path());
             WriteFile(d, "x");
         },
         false},
        {"its parent is a file", [](const fs::path& d) { WriteFile(d.parent_path(), "x"); }, false},
        {"progress.db is a folder",
         [](const fs::path& d) { fs::create_directories(d / "progress.db"); }, false},
        {"progress.db is garbage",
         [](const fs::path& d) {
             // Here the folder itself is good; what fails is the content of the file, which is not
             // an SQLite database.
             fs::create_directories(d);
             WriteFile(d / "progress.db", "level=3\n");
         },
         false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string data = dir.path() + "/parent/data";
        // Has to run before Create, because the folder is judged during the start: the line is
        // already in the standard error captured around that call.
        c.spoil(data);
        app::AppOptions options;
        options.data_dir = data;
        options.serve_promo = false;
        std::string error;
        ::testing::internal::CaptureStderr();
        auto game = app::GameApp::Create(options, error);
        // The capture ends before the first assertion, since a failing ASSERT returns from the
        // test and would leave standard error captured.
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(game, nullptr) << c.what << ": " << error;
        platform::Storage& storage = game->engine().storage();
        if (c.saved) {
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(storage.TakeSaveNotice(), "") << c.what;
            continue;
        }
        // The reason after the folder differs from case to case, so just the beginning is
        // compared; rfind with position 0 matches at the start of the text or not at all.
        const std::string prefix = "progress will not be saved: " + data + ": ";
        EXPECT_EQ(err.rfind(prefix, 0), 0u) << c.what << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        // Taking the notice also clears it, so this must be the first take; the second one below
        // finds it empty. The notice has no newline of its own.
        EXPECT_EQ(storage.TakeSaveNotice() + "\n", err) << c.what;
        EXPECT_EQ(storage.TakeSaveNotice(), "") << c.what << ": shown once";
        // The game plays on, in memory.
        game->engine().prefs().SetInt("level", 4);
        // The default of 1 differs from the 4 just set, so a lost value would show.
        EXPECT_EQ(game->engine().prefs().GetInt("level", 1), 4) << c.what;
    }
}

// The main menu of the shipped scene shows the notice on its first arrival of the run only.
TEST(GameAppStore, TheMainMenuShowsTheNoticeOnItsFirstArrival) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "progress saved" : "progress not saved");
        TempDir dir;
        app::AppOptions options;
        // The name "data" is still free and can become a folder, while "a-file" is written as a
        // plain file on the next line and cannot.
        options.data_dir = dir.file(saved ? "data" : "a-file");
        if (!saved) WriteFile(options.data_dir, "x");
        options.serve_promo = false;
        std::string error;
        ::testing::internal::CaptureStderr();
        auto game = app::GameApp::Create(options, error);
        ::testing::internal::GetCapturedStderr();
        ASSERT_NE(game, nullptr) << error;
        platform::Engine& engine = game->engine();
        // Reads the notice without using it up; TakeSaveNotice here would leave nothing for the
        // menu's first arrival to show.
        const std::string notice = engine.storage().save_notice();
        ASSERT_EQ(notice.empty(), saved);
        // Of the four combinations of `saved` and `first`, the label is expected on one: the first
        // arrival with progress not saved. In the other three it is hidden and its text is empty.
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first ? "first arrival" : "second arrival");
            ASSERT_EQ(engine.load_scene_now("MainMenu"), "");
            engine.frames(1);
            platform::GameObject* label = engine.FindAny("MainMenuCanvas/txtSaveNotice");
            ASSERT_NE(label, nullptr);
            const bool shown = first && !saved;
            EXPECT_EQ(label->activeInHierarchy(), shown);
            EXPECT_EQ(label->GetComponent<platform::Text>()->text, shown ? notice : "");
        }
    }
}

// A game on a data folder of its own, its standard error captured while it starts.
std::unique_ptr<app::GameApp> StartGame(const std::string& data_dir, std::string* err = nullptr) {
    app::AppOptions options;
    options.data_dir = data_dir;
    options.serve_promo = false;
    std::string error;
    ::testing::internal::CaptureStderr();
    auto game = app::GameApp::Create(options, error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (err) *err = said;
    // ASSERT_NE cannot be used in a function that returns a value, so a failed start is recorded
    // here and null is returned; callers that use the game check it themselves.
    EXPECT_NE(game, nullptr) << error;
    return game;
}

// A save that fails in play is told once on standard error and in the debug log, however many
// saves fail; the quit that still cannot write says so in one line, though the game quits twice
// (its own Quit, then its destructor's).
TEST(GameAppStore, ASaveThatFailsInPlayIsToldOnceAndAgainAtQuit) {
    TempDir dir;
    const std::string data = dir.file("data");
    std::string err;
    auto game = StartGame(data, &err);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(err, "");
    platform::Engine& engine = game->engine();
    // One save succeeds before the lock is taken, so the failure that follows is one that begins
    // in play and not at the start.
    engine.prefs().SetInt("level", 2);
    engine.prefs().Flush();
    // Held to the end of the test, so the quit meets the same lock. "database is locked" in the
    // expected lines is SQLite's own message for it.
    test_support::LockHolder holder(data + "/progress.db");
    ASSERT_TRUE(holder.locked());

    ::testing::internal::CaptureStderr();
    // Three failing saves, of 3, 4 and 5, must give one line on standard error and one in the log,
    // while the value read back is the last, 5.
    for (int level = 3; level < 6; ++level) {
        engine.prefs().SetInt("level", level);
        engine.prefs().Flush();
    }
    err = ::testing::internal::GetCapturedStderr();
    const std::string notice = "progress will not be saved: " + data + ": database is locked";
    EXPECT_EQ(err, notice + "\n");
    EXPECT_EQ(engine.log().count(notice), 1);
    EXPECT_EQ(engine.prefs().GetInt("level", 1), 5) << "the game plays on with what it wrote";

    ::testing::internal::CaptureStderr();
    game->Quit();
    // Destroyed by hand so that the destructor's quit happens while the lock is held and the
    // capture is open; at the end of the scope it would come after both.
    game.reset();
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "progress could not be saved: " + data + ": database is locked\n");
}

// Where the player is when a save fails (the menu, level selection, a level), the notice shows
// on the scene's label and goes when a save succeeds; each appearance shows once, so the next
// scene keeps its label hidden while the same failure lasts.
TEST(GameAppStore, ANoticeThatAppearsInPlayShowsOnceInTheSceneAndGoesWhenASaveSucceeds) {
    const struct {
        const char *scene, *label, *next;
    } cases[] = {
        {"MainMenu", "MainMenuCanvas/txtSaveNotice", "LevelSelection"},
        {"LevelSelection", "SaveNoticeCanvas/txtSaveNotice", "GamePlay"},
        {"GamePlay", "SaveNoticeCanvas/txtSaveNotice", "MainMenu"},
    };
    // Goes by the same index as `cases`: entry i is the label in the scene cases[i].next. For i =
    // 0 that is LevelSelection, whose label is under SaveNoticeCanvas.
    const char* next_label[] = {"SaveNoticeCanvas/txtSaveNotice", "SaveNoticeCanvas/txtSaveNotice",
                                "MainMenuCanvas/txtSaveNotice"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.scene);
        TempDir dir;
        const std::string data = dir.file("data");
        auto game = StartGame(data);
        ASSERT_NE(game, nullptr);
        platform::Engine& engine = game->engine();
        ASSERT_EQ(engine.load_scene_now(c.scene), "");
        engine.frames(1);
        // Gives the text the player sees, or "" for a hidden label. A missing label gives a text
        // that is neither empty nor the notice, so a wrong path cannot pass as a hidden label.
        auto shown = [&](const char* path) -> std::string {
            platform::GameObject* label = engine.FindAny(path);
            if (!label) return "(no label " + std::string(path) + ")";
            return label->activeInHierarchy() ? label->GetComponent<platform::Text>()->text : "";
        };
        EXPECT_EQ(shown(c.label), "") << "progress is saved";
        // Writes at once and then runs a frame, so that the scene can bring its label up to date
        // before it is read. Each call passes a new number: 10, 20, 11, 21, then 30 and 31.
        auto save = [&](int level) {
            engine.prefs().SetInt("score", level);
            engine.prefs().Flush();
            engine.frames(1);
        };
        std::string notice;
        // The second round shows that "once" counts for each appearance and not for the whole run:
        // after a save has succeeded, a new failure brings the notice back.
        for (int round = 0; round < 2; ++round) {
            {
                // The inner block ends the holder's life, and with it the lock, before the save
                // that has to succeed.
                test_support::LockHolder holder(data + "/progress.db");
                ASSERT_TRUE(holder.locked());
                ::testing::internal::CaptureStderr();
                save(10 + round);
                ::testing::internal::GetCapturedStderr();
                notice = engine.storage().save_notice();
                ASSERT_NE(notice, "");
                EXPECT_EQ(shown(c.label), notice) << "round " << round;
            }
            save(20 + round);
            EXPECT_EQ(shown(c.label), "") << "saved again, round " << round;
        }
        // A third failure, this time kept up across the scene change. It is shown in the first
        // scene, so the next scene's label must stay hidden even though save(31) fails as well.
        test_support::LockHolder holder(data + "/progress.db");
        ASSERT_TRUE(holder.locked());
        ::testing::internal::CaptureStderr();
        save(30);
        EXPECT_EQ(shown(c.label), engine.storage().save_notice());
        ASSERT_EQ(engine.load_scene_now(c.next), "");
        engine.frames(2);
        save(31);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown(next_label[i]), "") << c.next << ": the notice was shown already";
        // The lock is let go before the game is destroyed, so that its quit can write; standard
        // error is no longer captured here.
        ASSERT_TRUE(holder.Release());
        game.reset();
    }
}

// Stored values that are not 32-bit integers are told in one line on standard error at start,
// and the line is in the debug log that a scenario reads.
TEST(GameAppStore, IgnoredStoredValuesAreToldAtStartAndSeenByAScenario) {
    TempDir dir;
    const std::string data = dir.file("data");
    std::filesystem::create_directories(data);
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((data + "/progress.db").c_str(), &db), SQLITE_OK);
        // The column's INTEGER affinity does not stop SQLite from keeping 'three' as text.
        // 4294967296 is 2^32, beyond the 32-bit maximum of 2147483647. The 2 for rateUs is good,
        // so the line must not name it.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER "
                               "NOT NULL); INSERT INTO prefs VALUES ('level', 'three'), "
                               "('score', 4294967296), ('rateUs', 2);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    const std::string line =
        "prefs: ignoring stored values that are not 32-bit integers (defaults used): \"level\", "
        "\"score\"";
    std::string err;
    // The returned game is not kept, so it quits and is destroyed within this statement, before
    // the scenario opens the same folder. The bad values outlast it, as the scenario expects the
    // line again.
    StartGame(data, &err);
    EXPECT_EQ(err, line + "\n");

    app::RunOptions options;
    options.data_dir = data;
    options.print_log = false;
    std::ostringstream out;
    app::ScenarioRunner runner(out, options);
    // With "fresh" false the run uses the prepared folder, which is where rateUs gets its 2. The
    // count of 1 requires the line to be in the log exactly once.
    const app::Json scenario = {{"fresh", false},
                                {"steps",
                                 {{{"frames", 1}},
                                  {{"expect", {{"log", line}, {"count", 1}}}},
                                  {{"expect", {{"pref", "rateUs"}, {"equals", 2}}}}}}};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runner.Run(scenario, "ignored.json"), 0) << out.str();
    ::testing::internal::GetCapturedStderr();
}

// A folder named by the assets_dir setting or by $PATROL_ASSETS is final: when it holds no
// assets the game does not start, in one line naming it, and nothing is made (no data folder).
TEST(GameAppAssets, ANamedFolderWithoutAssetsIsOneLineAndNothingElseIsTried) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    const std::string shipped = app::default_assets_dir();
    // In the first case the variable names the good shipped folder, yet the setting wins and the
    // start fails, so there is no falling back. The second folder exists but holds no scenes/. The
    // third leaves the setting out, which lets the variable decide.
    struct Case {
        std::string setting, env, line;
    } cases[] = {
        {dir.file("none"), shipped, dir.file("none") + " (the assets_dir setting)"},
        {dir.file("empty"), "", dir.file("empty") + " (the assets_dir setting)"},
        {"", dir.file("none"), dir.file("none") + " ($PATROL_ASSETS)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.env.empty())
            unsetenv("PATROL_ASSETS");
        else
            setenv("PATROL_ASSETS", c.env.c_str(), 1);
        app::AppOptions options;
        options.data_dir = dir.file("data");
        if (!c.setting.empty()) options.sets = {"assets_dir=" + c.setting};
        std::string error;
        EXPECT_EQ(app::GameApp::Create(options, error), nullptr);
        EXPECT_EQ(error, "no game assets (a folder holding scenes/) in " + c.line);
        // The assets are looked for before any storage is made, so a refused start leaves no data
        // folder behind.
        EXPECT_FALSE(std::filesystem::exists(options.data_dir));
    }
    // The last case left the variable set, and it would decide the search below.
    unsetenv("PATROL_ASSETS");
    // Unnamed, the folders beside the executable come first, then the source tree.
    const app::AssetsSearch found = app::find_assets_dir("");
    // Stops the test on another count, as the three entries are indexed below.
    ASSERT_EQ(found.tried.size(), 3u);
    EXPECT_THAT(found.tried[0],
                ::testing::EndsWith("/share/patrol/assets (beside the executable)"));
    EXPECT_THAT(found.tried[1], ::testing::EndsWith("/assets (beside the executable)"));
    EXPECT_EQ(found.tried[2], std::string(PATROL_SOURCE_DIR) + "/assets (the source tree)");
    EXPECT_EQ(found.dir, std::string(PATROL_SOURCE_DIR) + "/assets");
    // The text can be asked for even when a folder was found; it joins the places tried with a
    // comma and "or".
    EXPECT_EQ(found.problem(), "no game assets (a folder holding scenes/) in " + found.tried[0] +
                                   ", " + found.tried[1] + " or " + found.tried[2]);
}

// Every verb that needs the assets says where it looked, in one line, and exits 2.
TEST(GameAppAssets, EveryVerbWithoutAssetsExitsTwoWithOneLine) {
    const std::string scenario = PATROL_SOURCE_DIR "/assets/scenarios/fe_rate_counter.json";
    const std::string line =
        "no game assets (a folder holding scenes/) in /nowhere ($PATROL_ASSETS)\n";
    // `run` puts the scenario's path in front of the line; the other verbs print the line alone.
    const std::pair<std::string, std::string> verbs[] = {
        {"lint", line},
        {"scenes", line},
        {"dump Splash", line},
        {"layout MainMenu", line},
        {"play --fresh --level 1", line},
        {"window --fresh --quit-after-frames 1", line},
        {"run " + scenario, scenario + ": " + line},
    };
    for (const auto& [args, expected] : verbs) {
        int status = 0;
        // Runs the program as a process of its own and hands it the variable for that run, so this
        // test's own environment stays as it is.
        const std::string out = test_support::RunPatrol(args, status, "PATROL_ASSETS=/nowhere ");
        EXPECT_EQ(status, 2) << args;
        EXPECT_EQ(out, expected) << args;
    }
}

// Create refuses a bad value from an override and from a settings file alike, giving null and an
// error that quotes the key; for a file the error names the file too.
TEST(GameAppSettings, AValueOfTheWrongTypeIsABadOverrideNamingTheKey) {
    TempDir dir;
    app::AppOptions options;
    options.keep_storage_in_memory = true;
    options.serve_promo = false;
    // The first override is good and the second is not, so the error has to pick out the key at
    // fault.
    options.sets = {"gui.width=800", "http.max_text_bytes=-5"};
    std::string error;
    EXPECT_EQ(app::GameApp::Create(options, error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("\"http.max_text_bytes\""));

    // Without the overrides, the second refusal can come from the settings file alone.
    options.sets = {};
    options.settings_file = dir.file("settings.json");
    WriteFile(options.settings_file, R"({"gui.width": "abc"})");
    error.clear();
    EXPECT_EQ(app::GameApp::Create(options, error), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr(options.settings_file));
    EXPECT_THAT(error, ::testing::HasSubstr("\"gui.width\""));
}

}  // namespace
