// The SQLite preference store: buffering, one-transaction flushes, the consent record apart from
// the keys, and files that are not ours left alone.

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "support/browser_skip.h"
#include "support/lock_holder.h"
#include "support/temp_dir.h"

namespace {

using platform::Log;
using platform::OpenSqliteStorage;
using test_support::LockHolder;
using test_support::ReadFile;
using test_support::TempDir;
using test_support::WriteFile;

// What another process reading the file would see now.
struct OnDisk {
    std::map<std::string, int> prefs;
    // Empty when the table has no consent row, which differs from a stored refusal of 0.
    std::optional<int> consent;
    std::string journal_mode;
};

// Opens a separate read-only connection, so it sees committed data only and not what the store
// still holds in memory. It expects the prefs and ad_consent tables to exist, so the storage must
// have been opened on this path before.
OnDisk ReadOnDisk(const std::string& path) {
    OnDisk out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto query = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
        sqlite3_stmt* st = nullptr;
        // A fatal assertion returns from the lambda alone; the remaining queries and the close
        // still run.
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW)
            row(st);
        sqlite3_finalize(st);
    };
    query("SELECT key, value FROM prefs", [&](sqlite3_stmt* st) {
        // SQLite's text pointer is valid only until the next step or finalize. Using it as a map
        // key copies it into a string in time.
        out.prefs[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            sqlite3_column_int(st, 1);
    });
    query("SELECT consent FROM ad_consent WHERE id = 1",
          [&](sqlite3_stmt* st) { out.consent = sqlite3_column_int(st, 0); });
    // WAL mode is recorded in the database file itself, so this separate connection reports the
    // mode the store chose.
    query("PRAGMA journal_mode", [&](sqlite3_stmt* st) {
        out.journal_mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    });
    sqlite3_close(db);
    return out;
}

// Sorted because directory iteration has no fixed order, which lets two listings be compared
// directly.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// --- Buffering and flushing -------------------------------------------------------------------

TEST(SqlitePrefs, ReadsSeeBufferedWritesBeforeAnyFlush) {
    // Declared before the storage, so it is destroyed after it. The storage flushes when it is
    // destroyed and still needs the folder then.
    TempDir dir;
    Log log;
    auto storage = OpenSqliteStorage(dir.file("prefs.db"), log);
    auto& p = storage->prefs();
    EXPECT_FALSE(p.HasKey("level"));
    EXPECT_EQ(p.GetInt("level", 7), 7);
    p.SetInt("level", 3);
    EXPECT_TRUE(p.HasKey("level"));
    EXPECT_EQ(p.GetInt("level", 7), 3);
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("level"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SqlitePrefs, BufferedWritesReachTheFileOnlyOnFlush) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    auto& p = storage->prefs();
    p.SetInt("a", 1);
    p.SetInt("b", 2);
    EXPECT_TRUE(ReadOnDisk(path).prefs.empty());
    p.Flush();
    EXPECT_EQ(ReadOnDisk(path).prefs, (std::map<std::string, int>{{"a", 1}, {"b", 2}}));

    p.SetInt("a", 10);
    EXPECT_EQ(ReadOnDisk(path).prefs.at("a"), 1);
    p.Flush();
    EXPECT_EQ(ReadOnDisk(path).prefs.at("a"), 10);
}

TEST(SqlitePrefs, DeleteAllAndLaterWritesCommitInOneFlush) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    auto& p = storage->prefs();
    p.SetInt("old", 1);
    p.SetInt("PolicyAgreed", 1);
    p.Flush();

    p.DeleteAll();
    p.SetInt("new", 2);
    EXPECT_EQ(ReadOnDisk(path).prefs.size(), 2u);  // nothing changed on disk yet
    p.Flush();
    EXPECT_EQ(ReadOnDisk(path).prefs, (std::map<std::string, int>{{"new", 2}}));
}

TEST(SqlitePrefs, ValuesSurviveAReopen) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        // The inner scope closes the first storage, so the second one reads the values from the
        // file and not from shared memory.
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        storage->prefs().SetInt("level", 4);
        storage->prefs().SetInt("Level", -9);  // keys are case-sensitive
        storage->prefs().Flush();
    }
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    EXPECT_EQ(storage->prefs().GetInt("level"), 4);
    EXPECT_EQ(storage->prefs().GetInt("Level"), -9);
    EXPECT_FALSE(storage->prefs().HasKey("LEVEL"));
    EXPECT_TRUE(log.lines().empty());
}

TEST(SqlitePrefs, DestroyingTheStorageFlushes) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        storage->prefs().SetInt("rateUs", 8);  // no Flush: a normal quit
    }
    EXPECT_EQ(ReadOnDisk(path).prefs.at("rateUs"), 8);
}

TEST(SqlitePrefs, UsesWalAndCreatesTheMissingDataFolder) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    TempDir dir;
    const std::string path = dir.path() + "/data/patrol-missions/prefs.db";
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    storage->prefs().SetInt("x", 1);
    storage->prefs().Flush();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(ReadOnDisk(path).journal_mode, "wal");
}

// --- The consent record -----------------------------------------------------------------------

TEST(SqliteConsent, PersistsAtOnceWithoutCommittingBufferedPrefs) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    EXPECT_FALSE(storage->consent().Get().has_value());
    storage->prefs().SetInt("PolicyAgreed", 1);  // buffered
    storage->consent().Set(true);
    OnDisk disk = ReadOnDisk(path);
    EXPECT_EQ(disk.consent, 1);
    EXPECT_TRUE(disk.prefs.empty());  // the buffered key waits for its flush
    EXPECT_EQ(storage->consent().Get(), true);

    storage->consent().Set(false);
    EXPECT_EQ(ReadOnDisk(path).consent, 0);
}

TEST(SqliteConsent, SurvivesDeleteAllAndAReopen) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        storage->consent().Set(true);
        storage->prefs().SetInt("level", 2);
        // The clear and the flush together would wipe the consent too if it were kept among the
        // keys.
        storage->prefs().DeleteAll();
        storage->prefs().Flush();
    }
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    EXPECT_EQ(storage->consent().Get(), true);
    EXPECT_FALSE(storage->prefs().HasKey("level"));
}

// --- Files that are not a usable database -----------------------------------------------------

struct UnusableCase {
    // Also becomes the suffix of the test's name, so it has to consist of letters and digits.
    const char* name;
    // Puts something at `path` in `dir`.
    std::function<void(const std::string& path)> make;
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xff);
    return s;
}

void MakeForeignDatabase(const std::string& path) {
    // A real SQLite file of someone else, whose "prefs" table has other columns; rollback
    // journal, so any write of ours would show in the file's bytes or as a -wal file.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The table has our name but not our columns, so looking for a table called prefs is not
    // enough to recognize a file of ours.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = DELETE;"
                           "CREATE TABLE prefs (name TEXT, data BLOB);"
                           "INSERT INTO prefs VALUES ('level', x'00ff');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

void MakeOtherTablesDatabase(const std::string& path) {
    // Someone else's database with tables of its own and none of ours: taking it over would
    // switch it to WAL and add our tables.
    sqlite3* db = nullptr;
    // Valid SQLite that opens without an error, so only a look at its tables can tell that it
    // belongs to someone else.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA journal_mode = DELETE;"
                           "CREATE TABLE scores (player TEXT, points INTEGER);"
                           "INSERT INTO scores VALUES ('ann', 12);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

class UnusableFile : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableFile, TellsThePlayerOnceThatProgressWillNotBeSaved) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    GetParam().make(path);
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    // The notice names the folder and not the file, then gives a reason, whose text differs from
    // case to case.
    const std::string prefix = "progress will not be saved: " + dir.path() + ": ";
    ASSERT_EQ(storage->save_notice().rfind(prefix, 0), 0u) << storage->save_notice();
    EXPECT_GT(storage->save_notice().size(), prefix.size()) << "the reason is missing";
    // Taking the notice hands it out once, so the player is not told twice. The plain getter keeps
    // returning it for code that asks later.
    EXPECT_EQ(storage->TakeSaveNotice(), storage->save_notice());
    EXPECT_EQ(storage->TakeSaveNotice(), "");
    EXPECT_EQ(storage->save_notice().rfind(prefix, 0), 0u) << "the notice itself stays";
}

TEST_P(UnusableFile, IsReportedInOneLineAndNeverTouched) {
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    GetParam().make(path);
    // The Directory case has no bytes to compare, so it is checked by its type and the folder
    // listing instead.
    const bool is_file = std::filesystem::is_regular_file(path);
    const std::string before = is_file ? ReadFile(path) : "";
    // The listing catches side files, such as a -wal or journal file, that an attempt to use the
    // database could leave beside it.
    const auto listing = ListDir(dir.path());

    {
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].text.find(path), std::string::npos) << log.lines()[0].text;

        // The game runs on defaults in memory.
        auto& p = storage->prefs();
        EXPECT_FALSE(p.HasKey("level"));
        EXPECT_EQ(p.GetInt("level", 1), 1);
        // Writes must be readable in the same session although they will not be saved.
        p.SetInt("level", 5);
        EXPECT_EQ(p.GetInt("level", 1), 5);
        p.Flush();
        p.DeleteAll();
        // Set after the last explicit flush, so the destructor has something waiting that it could
        // wrongly write.
        p.SetInt("rateUs", 2);
        storage->consent().Set(true);
        EXPECT_EQ(storage->consent().Get(), true);
        // Still the line from opening. Using the store and flushing it must not log again.
        EXPECT_EQ(log.lines().size(), 1u);
    }  // the destructor's flush writes nothing either

    EXPECT_EQ(ListDir(dir.path()), listing);
    if (is_file) {
        EXPECT_EQ(ReadFile(path), before);
    } else {
        EXPECT_TRUE(std::filesystem::is_directory(path));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableFile,
    ::testing::Values(
        UnusableCase{"RandomBytes",
                     [](const std::string& p) { WriteFile(p, RandomBytes(4096, 7)); }},
        UnusableCase{"PlainText",
                     [](const std::string& p) { WriteFile(p, "level=3\nrateUs=2\n"); }},
        UnusableCase{"ShortFile", [](const std::string& p) { WriteFile(p, "SQLite"); }},
        UnusableCase{"SqliteHeaderThenGarbage",
                     [](const std::string& p) {
                         // The length 16 takes in the literal's closing NUL, which is part of
                         // SQLite's 16-byte header. The file thus passes a check of the header and
                         // fails on what follows.
                         WriteFile(p, std::string("SQLite format 3", 16) + RandomBytes(8192, 9));
                     }},
        UnusableCase{"ForeignDatabase", MakeForeignDatabase},
        UnusableCase{"OtherTablesOnly", MakeOtherTablesDatabase},
        UnusableCase{"Directory",
                     [](const std::string& p) {
                         // The file inside makes the folder non-empty, so it could not be replaced
                         // by a simple remove.
                         std::filesystem::create_directory(p);
                         WriteFile(p + "/inside", "x");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs `body` as a user who cannot read a file of mode 0: this process, or, as root (who reads
// any file, and is who CI runs as), a child that has become nobody. The child's failures are
// its own; its exit status carries them back.
void as_unprivileged(const std::function<void()>& body) {
    if (geteuid() != 0) {
        body();
        return;
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 3) << "the child could not become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as nobody (see above)";
}

TEST(UnusableFilePermissions, UnreadableFileIsReportedAndLeftAlone) {
    SKIP_IN_BROWSER("it runs a child process as another user");
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // nobody may make files beside it
    const std::string path = dir.file("prefs.db");
    WriteFile(path, "secret");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    as_unprivileged([&] {
        Log log;
        {
            auto storage = OpenSqliteStorage(path, log);
            storage->prefs().SetInt("level", 2);
        }
        EXPECT_EQ(log.lines().size(), 1u);
    });
    chmod(path.c_str(), 0600);
    EXPECT_EQ(ReadFile(path), "secret");
}

TEST(SqlitePrefs, AUsableFileHasNoNotice) {
    TempDir dir;
    Log log;
    auto storage = OpenSqliteStorage(dir.file("prefs.db"), log);
    EXPECT_EQ(storage->save_notice(), "");
    EXPECT_EQ(storage->TakeSaveNotice(), "");
}

// --- Stored values that are not 32-bit integers ------------------------------------------------

TEST(SqlitePrefs, ValuesThatAreNotInt32ReadAsAbsentAndStayUntouched) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        Log log;
        OpenSqliteStorage(path, log)->prefs().SetInt("seed", 1);  // our tables, then our rows
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "DELETE FROM prefs;"
                           "INSERT INTO prefs VALUES ('levelUnlock', 'abc');"
                           "INSERT INTO prefs VALUES ('score', 2.5);"
                           "INSERT INTO prefs VALUES ('rateUs', 4294967299);"
                           "INSERT INTO prefs VALUES ('control', -2147483649);"
                           "INSERT INTO prefs VALUES ('sword1Unlock', x'01');"
                           "INSERT INTO prefs VALUES ('level', 2147483647);"
                           "INSERT INTO prefs VALUES ('sword2Unlock', -2147483648);"
                           "INSERT INTO prefs VALUES ('swordSelected', '7');"  // integer affinity
                           "INSERT OR REPLACE INTO ad_consent VALUES (1, 'yes');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto stored = [&] {
        std::vector<std::string> rows;
        sqlite3* d = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &d, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(d, "SELECT key, typeof(value), quote(value) FROM prefs ORDER BY key", -1,
                           &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < 3; ++c)
                row += std::string(c ? " " : "") +
                       reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            rows.push_back(row);
        }
        sqlite3_finalize(st);
        sqlite3_close(d);
        return rows;
    };
    const auto before = stored();

    Log log;
    auto storage = OpenSqliteStorage(path, log);
    auto& p = storage->prefs();
    for (const char* bad : {"levelUnlock", "score", "rateUs", "control", "sword1Unlock"}) {
        EXPECT_FALSE(p.HasKey(bad)) << bad;
        EXPECT_EQ(p.GetInt(bad, 1), 1) << bad << ": the default, never a converted value";
    }
    EXPECT_EQ(p.GetInt("level"), 2147483647);
    EXPECT_EQ(p.GetInt("sword2Unlock"), -2147483647 - 1);
    EXPECT_EQ(p.GetInt("swordSelected"), 7);
    EXPECT_FALSE(storage->consent().Get().has_value());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "prefs: ignoring stored values that are not 32-bit integers (defaults used): "
              "\"control\", \"levelUnlock\", \"rateUs\", \"score\", \"sword1Unlock\", the "
              "consent record");
    EXPECT_EQ(storage->save_notice(), "") << "the rest of the file is still saved";

    // Writing other keys leaves the odd rows as they are; writing one of them replaces it.
    p.SetInt("other", 3);
    p.SetInt("score", 40);
    p.Flush();
    auto after = stored();
    std::vector<std::string> expected;
    for (const std::string& row : before)
        if (row.rfind("score ", 0) != 0) expected.push_back(row);
    expected.push_back("other integer 3");
    expected.push_back("score integer 40");
    std::sort(expected.begin(), expected.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, expected);
}

// --- A lock held by another process -----------------------------------------------------------

TEST(SqlitePrefsLock, WritesBlockedByALockAreKeptAndLandAtTheNextFlush) {
    SKIP_IN_BROWSER("it needs another holder of a file lock");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    auto& p = storage->prefs();
    p.SetInt("level", 1);
    p.Flush();
    {
        LockHolder holder(path);
        ASSERT_TRUE(holder.locked());
        p.SetInt("level", 2);
        p.SetInt("levelUnlock", 2);
        for (int i = 0; i < 3; ++i)
            p.Flush();
        storage->consent().Set(true);
        EXPECT_EQ(ReadOnDisk(path).prefs.at("level"), 1) << "nothing could be written yet";
        EXPECT_EQ(ReadOnDisk(path).consent, std::nullopt);
        EXPECT_EQ(p.GetInt("level"), 2) << "reads see what is waiting";
        ASSERT_TRUE(holder.Release());
    }
    // One line for the run of failed flushes and one for the consent record.
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text.rfind("prefs: flush failed: ", 0), 0u) << log.lines()[0].text;
    EXPECT_EQ(log.lines()[1].text.rfind("prefs: cannot store the consent record yet: ", 0), 0u)
        << log.lines()[1].text;

    p.Flush();  // nothing new was set: what waited is written now
    OnDisk disk = ReadOnDisk(path);
    EXPECT_EQ(disk.prefs, (std::map<std::string, int>{{"level", 2}, {"levelUnlock", 2}}));
    EXPECT_EQ(disk.consent, 1);
}

TEST(SqlitePrefsLock, TheFlushAtQuitWaitsForAShortLock) {
    SKIP_IN_BROWSER("it needs another holder of a file lock");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    {
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        storage->prefs().SetInt("rateUs", 5);
        storage->prefs().Flush();
        storage->prefs().SetInt("rateUs", 6);
        LockHolder holder(path, /*hold_ms=*/100);  // lets go by itself, well within the wait
        ASSERT_TRUE(holder.locked());
        storage.reset();
        EXPECT_TRUE(holder.Release());
    }
    EXPECT_EQ(ReadOnDisk(path).prefs.at("rateUs"), 6);
}

// --- Saves that fail after a good start -------------------------------------------------------

// A disk that fills up, as far as this process can tell: no file of its may grow past its size
// now (the write fails with EFBIG rather than ending the process).
class FullDisk {
  public:
    explicit FullDisk(const std::string& path) {
        std::error_code ec;
        uintmax_t size = std::filesystem::file_size(path, ec);
        size = std::max(size, std::filesystem::file_size(path + "-wal", ec));
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = static_cast<rlim_t>(size);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "setrlimit";
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, old_handler_);
    }

  private:
    rlimit old_{};
    sighandler_t old_handler_;
};

// What makes a save fail, held for as long as the returned object lives.
struct WriteFailure {
    const char* what;
    std::function<std::shared_ptr<void>(const std::string& path)> hold;
};
const WriteFailure kWriteFailures[] = {
    {"another process's lock",
     [](const std::string& path) {
         auto holder = std::make_shared<LockHolder>(path);
         EXPECT_TRUE(holder->locked());
         return std::shared_ptr<void>(holder);
     }},
    {"a full disk",
     [](const std::string& path) {
         return std::shared_ptr<void>(std::make_shared<FullDisk>(path));
     }},
};

// A save that fails raises the notice once (the sink hears it once however many saves fail),
// keeps what was written for the next save, and a save that succeeds takes the notice down, a
// copy not yet taken too. A preference flush and the consent record are saves alike.
TEST(SqliteSaveNotice, AFailedSaveRaisesTheNoticeOnceUntilASaveSucceeds) {
    SKIP_IN_BROWSER("its failures come from a second connection's locks");
    for (const WriteFailure& failure : kWriteFailures) {
        for (const bool consent : {false, true}) {
            SCOPED_TRACE(std::string(failure.what) +
                         (consent ? ", the consent record" : ", a flush"));
            TempDir dir;
            const std::string path = dir.file("prefs.db");
            Log log;
            auto storage = OpenSqliteStorage(path, log);
            std::vector<std::string> heard;
            storage->set_notice_sink([&](const std::string& notice) { heard.push_back(notice); });
            auto& p = storage->prefs();
            p.SetInt("level", 1);
            p.Flush();
            auto save = [&](int level) {
                if (consent) {
                    storage->consent().Set(level % 2 == 0);
                } else {
                    p.SetInt("level", level);
                    p.Flush();
                }
            };
            for (int round = 1; round <= 2; ++round) {
                SCOPED_TRACE("failure " + std::to_string(round));
                const OnDisk was = ReadOnDisk(path);
                {
                    auto held = failure.hold(path);
                    for (int i = 0; i < 3; ++i)
                        save(2 * round);
                }
                ASSERT_EQ(heard.size(), static_cast<size_t>(round));
                const std::string prefix = "progress will not be saved: " + dir.path() + ": ";
                EXPECT_EQ(heard.back().rfind(prefix, 0), 0u) << heard.back();
                EXPECT_GT(heard.back().size(), prefix.size()) << "the reason is missing";
                EXPECT_EQ(storage->save_notice(), heard.back());
                if (round == 1) {
                    EXPECT_EQ(storage->TakeSaveNotice(), heard.back());
                    EXPECT_EQ(storage->TakeSaveNotice(), "") << "shown once";
                }
                const OnDisk failed = ReadOnDisk(path);
                EXPECT_EQ(failed.prefs, was.prefs) << "nothing was written";
                EXPECT_EQ(failed.consent, was.consent) << "nothing was written";
                save(2 * round + 1);  // nothing in the way now: what waited goes with it
                EXPECT_EQ(storage->save_notice(), "");
                EXPECT_FALSE(storage->save_notice_waiting()) << "an untaken notice goes too";
                const OnDisk disk = ReadOnDisk(path);
                if (consent)
                    EXPECT_EQ(disk.consent, (2 * round + 1) % 2 == 0 ? 1 : 0);
                else
                    EXPECT_EQ(disk.prefs.at("level"), 2 * round + 1);
            }
        }
    }
}

// At quit, what still could not be written is told in one line; asking again (the storage's
// own last flush) answers the same without waiting out the lock a second time.
TEST(SqliteSaveNotice, TheFlushAtQuitTellsWhatCouldNotBeSaved) {
    SKIP_IN_BROWSER("its failures come from a second connection's locks");
    for (const WriteFailure& failure : kWriteFailures) {
        SCOPED_TRACE(failure.what);
        TempDir dir;
        const std::string path = dir.file("prefs.db");
        Log log;
        auto storage = OpenSqliteStorage(path, log);
        storage->prefs().SetInt("level", 1);
        EXPECT_EQ(storage->FlushAtQuit(), "") << "everything was saved";
        storage->prefs().SetInt("level", 2);
        {
            auto held = failure.hold(path);
            const std::string line = storage->FlushAtQuit();
            const std::string prefix = "progress could not be saved: " + dir.path() + ": ";
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
            EXPECT_GT(line.size(), prefix.size()) << "the reason is missing";
            EXPECT_EQ(storage->FlushAtQuit(), line);
            storage.reset();
        }
        EXPECT_EQ(ReadOnDisk(path).prefs.at("level"), 1);
    }
}

// --- The kill test ----------------------------------------------------------------------------

// Every flush writes the same counter to all of these (and every few flushes starts with a
// DeleteAll), so a torn flush would show as keys that disagree or are missing.
const std::vector<std::string> kKillKeys = {"level",   "levelUnlock",   "score",        "rateUs",
                                            "control", "swordSelected", "PolicyAgreed", "other"};

// The child: continues the counter from the file and flushes in a loop until killed. After each
// completed flush it tells the parent the value through `report_fd`.
[[noreturn]] void RunWriter(const std::string& path, int report_fd) {
    Log log;
    auto storage = OpenSqliteStorage(path, log);
    // A line in the log means that the file could not be used. The writer then stops, and the
    // parent sees an exit instead of a kill.
    if (!log.lines().empty()) _exit(3);
    auto& p = storage->prefs();
    // Starts at 1 for a new file, otherwise one above the last value on disk, so the counter keeps
    // rising from round to round.
    int n = p.GetInt(kKillKeys[0], 0) + 1;
    for (;; ++n) {
        // The clear and the rewrite belong to one flush. If they were committed apart, a kill
        // between them would leave an empty table.
        if (n % 5 == 0) p.DeleteAll();
        for (const auto& key : kKillKeys)
            p.SetInt(key, n);
        p.Flush();
        // Reported only after Flush has returned, so the parent never hears of a value that was
        // still being written.
        if (write(report_fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
    }
}

TEST(SqlitePrefsKill, KilledWriterAlwaysLeavesTheValuesOfACompletedFlush) {
    SKIP_IN_BROWSER("it forks writers and kills them");
    TempDir dir;
    const std::string path = dir.file("prefs.db");
    std::mt19937 rng(20240611);  // seeded: the same kill moments on every run
    std::uniform_int_distribution<int> delay_us(1000, 40000);
    constexpr int kRounds = 30;
    int last_seen = 0;  // 0: no flush on disk yet
    int rounds_with_progress = 0;

    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            RunWriter(path, fds[1]);
        }
        close(fds[1]);
        usleep(static_cast<useconds_t>(delay_us(rng)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": the writer stopped by itself, status " << status;

        // The last value whose flush had returned before the kill.
        std::optional<int> reported;
        int v;
        while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v))
            reported = v;
        close(fds[0]);

        Log log;
        auto storage = OpenSqliteStorage(path, log);
        ASSERT_TRUE(log.lines().empty()) << "round " << round << ": " << log.lines()[0].text;
        auto& p = storage->prefs();
        const bool present = p.HasKey(kKillKeys[0]);
        const int value = p.GetInt(kKillKeys[0], 0);
        for (const auto& key : kKillKeys) {
            ASSERT_EQ(p.HasKey(key), present) << "round " << round << ", key " << key;
            ASSERT_EQ(p.GetInt(key, 0), value) << "round " << round << ", key " << key;
        }
        if (last_seen > 0) {
            ASSERT_TRUE(present) << "round " << round << ": flushed values lost";
        }
        ASSERT_GE(value, last_seen) << "round " << round << ": went backwards";
        if (reported) {
            // Every completed flush is kept; at most the one in flight also made it.
            ASSERT_GE(value, *reported) << "round " << round;
            ASSERT_LE(value, *reported + 1) << "round " << round;
        }
        if (value > last_seen) ++rounds_with_progress;
        last_seen = value;
    }
    EXPECT_GT(rounds_with_progress, 0) << "the writer never completed a flush";
    RecordProperty("flushes", last_seen);
    RecordProperty("rounds_with_progress", rounds_with_progress);
}

// --- Checkpoints: never inside a flush --------------------------------------------------------

// The "level" that the database file holds by itself, without its write-ahead log: what the
// checkpoints so far have copied into it. None when the file alone has no such row (or no table).
std::optional<int> LevelInTheFileAlone(const TempDir& dir, const std::string& path) {
    const std::string alone = dir.file("alone.db");
    std::filesystem::remove(alone + "-wal");
    std::filesystem::copy_file(path, alone, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    std::optional<int> level;
    if (sqlite3_open(alone.c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM prefs WHERE key = 'level'", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            level = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return level;
}

// Saves that write more pages than SQLite lets its log grow to (1,000) before it checkpoints
// inside a commit: long keys spread the rows over several pages, each rewritten by every save.
constexpr int kLongRunOfSaves = 400;

void SaveMany(platform::PrefStore& p) {
    for (int n = 1; n <= kLongRunOfSaves; ++n) {
        p.SetInt("level", n);
        for (int k = 0; k < 60; ++k)
            p.SetInt(std::to_string(k) + std::string(100, 'k'), n);
        p.Flush();
    }
}

TEST(SqlitePrefsCheckpoint, FlushesNeverCheckpointAndIdleMomentsDo) {
    SKIP_IN_BROWSER(
        "it reads the file through a second connection, and a page's store holds its file alone");
    enum Moment { kIdle, kQuit, kNextOpenAfterAKill };
    for (Moment moment : {kIdle, kQuit, kNextOpenAfterAKill}) {
        SCOPED_TRACE("moment " + std::to_string(moment));
        TempDir dir;
        const std::string path = dir.file("prefs.db");
        Log log;
        std::unique_ptr<platform::Storage> storage;
        if (moment == kNextOpenAfterAKill) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                Log child_log;
                auto child = OpenSqliteStorage(path, child_log);
                SaveMany(child->prefs());
                _exit(0);  // as a kill would: no last flush, no tidying
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            storage = OpenSqliteStorage(path, log);
            SaveMany(storage->prefs());
        }
        EXPECT_EQ(LevelInTheFileAlone(dir, path), std::nullopt)
            << "a flush copied the log into the file";

        if (moment == kIdle) storage->Idle();
        if (moment == kQuit) storage.reset();
        if (moment == kNextOpenAfterAKill) storage = OpenSqliteStorage(path, log);
        EXPECT_EQ(LevelInTheFileAlone(dir, path), kLongRunOfSaves);
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
        storage.reset();
        EXPECT_EQ(ReadOnDisk(path).prefs["level"], kLongRunOfSaves);
    }
}

}  // namespace
