// The in-memory storage and the process-wide store that game code reaches.

#include <gtest/gtest.h>

#include "platform/services/prefs.h"

namespace {

TEST(MemoryStorage, HoldsKeysAndConsentApart) {
    auto storage = platform::MakeMemoryStorage();
    auto& p = storage->prefs();
    EXPECT_EQ(p.GetInt("level", 1), 1);
    p.SetInt("level", 3);
    p.SetInt("PolicyAgreed", 1);
    p.Flush();
    EXPECT_EQ(p.GetInt("level", 1), 3);
    // Setting the PolicyAgreed key does not count as an ad consent decision; the two are stored
    // apart.
    EXPECT_FALSE(storage->consent().Get().has_value());
    storage->consent().Set(false);
    p.DeleteAll();
    EXPECT_FALSE(p.HasKey("level"));
    EXPECT_FALSE(p.HasKey("PolicyAgreed"));
    // DeleteAll clears the keys only, so the refusal is still there.
    EXPECT_EQ(storage->consent().Get(), false);
}

TEST(GlobalPrefs, FallsBackToAProcessStoreAndFollowsInstalls) {
    // Clears whatever an earlier test may have installed, so the fallback store is the one
    // returned.
    platform::install_prefs(nullptr);
    platform::PrefStore& fallback = platform::prefs();
    fallback.SetInt("global.test", 5);
    EXPECT_EQ(&platform::prefs(), &fallback);

    auto storage = platform::MakeMemoryStorage();
    platform::install_prefs(&storage->prefs());
    EXPECT_EQ(&platform::prefs(), &storage->prefs());
    EXPECT_FALSE(platform::prefs().HasKey("global.test"));

    // Uninstalled before storage is destroyed, since the global pointer would otherwise dangle.
    platform::install_prefs(nullptr);
    EXPECT_EQ(&platform::prefs(), &fallback);
    EXPECT_EQ(platform::prefs().GetInt("global.test"), 5);
    // The fallback lives on in the process, so its keys are removed for later tests.
    fallback.DeleteAll();
}

}  // namespace
