// The progress record on the real SQLite store: defaults, write-through of all eight keys,
// survival across a restart, Reset, and values returned as stored.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/core/engine.h"
#include "platform/services/log.h"
#include "platform/services/prefs.h"
#include "progress/preferences.h"
#include "tests/support/temp_dir.h"

namespace {

using game::Preferences;

// Same order as values() below and the literal arrays compared with it, so a position means the
// same setting in all of them.
const std::array<const char*, 8> kKeys = {"level",        "levelUnlock", "score",
                                          "rateUs",       "control",     "swordSelected",
                                          "sword1Unlock", "sword2Unlock"};

// One run of the app: an engine on the data folder's database.
struct AppRun {
    explicit AppRun(const test_support::TempDir& dir) {
        engine.set_storage(platform::OpenSqliteStorage(dir.file("progress.db"), engine.log()));
        // An instance left over from an earlier run would still hold that run's values. Dropping
        // it once the storage is set makes the next Instance() start from this database.
        Preferences::DropInstanceForTests();
    }
    // The destructor body runs before the members are destroyed, so the instance goes while the
    // engine it uses is still alive.
    ~AppRun() { Preferences::DropInstanceForTests(); }
    platform::PrefStore& store() { return engine.prefs(); }
    platform::Engine engine;
};

std::array<int, 8> values(const Preferences& p) {
    return {p.Level(),   p.LevelUnlock(),   p.Score(),        p.RateUs(),
            p.Control(), p.SwordSelected(), p.Sword1Unlock(), p.Sword2Unlock()};
}

TEST(Preferences, FirstRunHoldsTheDefaultsAndWritesNothing) {
    test_support::TempDir dir;
    AppRun run(dir);
    EXPECT_EQ(values(Preferences::Instance()), (std::array<int, 8>{1, 1, 0, 1, 1, 1, 0, 0}));
    // Reading the defaults must not create keys: a key exists only after an assignment.
    for (const char* k : kKeys)
        EXPECT_FALSE(run.store().HasKey(k)) << k;
    EXPECT_EQ(&Preferences::Instance(), &Preferences::Instance());
}

TEST(Preferences, OneAssignmentWritesAllEightKeysAndSurvivesARestart) {
    test_support::TempDir dir;
    {
        AppRun run(dir);
        Preferences& p = Preferences::Instance();
        p._score = 77;  // changed directly: the next assignment's Save carries it too
        p.SetRateUs(5);
        std::array<int, 8> want = {1, 1, 77, 5, 1, 1, 0, 0};
        // Only rateUs went through a setter, yet all eight keys must exist, because one Save
        // writes the whole record.
        for (size_t i = 0; i < kKeys.size(); ++i) {
            ASSERT_TRUE(run.store().HasKey(kKeys[i])) << kKeys[i];
        }
        EXPECT_EQ(run.store().GetInt("rateUs"), 5);
        EXPECT_EQ(run.store().GetInt("score"), 77);
        EXPECT_EQ(values(p), want);
        p.SetLevel(4);
        p.SetLevelUnlock(6);
    }
    // The block above has closed the first run, so this one reads the same file afresh: 4 and 6
    // come from the last two setters, 77 and 5 from the earlier save.
    AppRun again(dir);
    EXPECT_EQ(values(Preferences::Instance()), (std::array<int, 8>{4, 6, 77, 5, 1, 1, 0, 0}));
}

TEST(Preferences, EveryAssignmentIsFlushedAtOnce) {
    test_support::TempDir dir;
    AppRun run(dir);
    Preferences::Instance().SetLevelUnlock(3);
    // A second connection sees only what has been committed.
    platform::Log log;
    auto other = platform::OpenSqliteStorage(dir.file("progress.db"), log);
    // The fallback of -1 would come back if the write were still uncommitted.
    EXPECT_EQ(other->prefs().GetInt("levelUnlock", -1), 3);
}

TEST(Preferences, ResetDeletesEveryKeyIncludingForeignOnes) {
    test_support::TempDir dir;
    AppRun run(dir);
    run.store().SetInt("PolicyAgreed", 1);
    run.store().SetInt("somethingElse", 9);
    Preferences& p = Preferences::Instance();
    p.SetLevel(7);
    p.SetSword2Unlock(1);
    p.Reset();
    // Reset also restores the live object: level goes from 7 back to 1 and sword2Unlock from 1
    // back to 0.
    EXPECT_EQ(values(p), (std::array<int, 8>{1, 1, 0, 1, 1, 1, 0, 0}));
    EXPECT_FALSE(run.store().HasKey("PolicyAgreed"));
    EXPECT_FALSE(run.store().HasKey("somethingElse"));
    EXPECT_FALSE(run.store().HasKey("level"));
}

TEST(Preferences, StoredValuesOutOfRangeAreReturnedUnchanged) {
    test_support::TempDir dir;
    {
        AppRun run(dir);
        run.store().SetInt("level", 0);
        run.store().SetInt("levelUnlock", -3);
        run.store().SetInt("score", 2147483647);
        // Written straight to the store, without a Preferences setter to flush them, so the test
        // commits the values itself before the run ends.
        run.store().Flush();
    }
    AppRun run(dir);
    Preferences& p = Preferences::Instance();
    EXPECT_EQ(p.Level(), 0);
    EXPECT_EQ(p.LevelUnlock(), -3);
    EXPECT_EQ(p.Score(), 2147483647);
}

}  // namespace
