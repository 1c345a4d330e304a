// The block pools of objects, components and routine frames: blocks of one size class sit side
// by side and are reused last freed first; none overlaps another live one, whatever the mix of
// sizes; blocks too large for a class come from the heap. Under AddressSanitizer a freed block,
// the slack past the size asked for and the unused rest of a slab are poisoned, so that a use
// after free is caught with the pools in use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/core/block_pool.h"
#include "platform/core/sanitizer.h"

namespace {

using platform::BlockPool;

TEST(BlockPool, BlocksOfAClassSitSideBySideAndTheLastFreedIsReusedFirst) {
    BlockPool pool;
    struct Case {
        std::size_t size, stride;
    };
    for (const Case c :
         {Case{1, 16}, Case{16, 16}, Case{17, 32}, Case{200, 208}, Case{1024, 1024}}) {
        SCOPED_TRACE(c.size);
        auto* a = static_cast<char*>(pool.allocate(c.size));
        auto* b = static_cast<char*>(pool.allocate(c.size));
        auto* d = static_cast<char*>(pool.allocate(c.size));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
        EXPECT_EQ(b - a, static_cast<std::ptrdiff_t>(c.stride));
        EXPECT_EQ(d - b, static_cast<std::ptrdiff_t>(c.stride));
        pool.release(a, c.size);
        pool.release(d, c.size);
        EXPECT_EQ(pool.allocate(c.size), d);
        EXPECT_EQ(pool.allocate(c.size), a);
        EXPECT_NE(pool.allocate(c.size), b) << "a live block is never handed out again";
    }
}

TEST(BlockPool, LiveBlocksNeverOverlapThroughManyMadeAndFreed) {
    BlockPool pool;
    std::mt19937 rng(7);
    struct Live {
        unsigned char* p;
        std::size_t size;
        unsigned char mark;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step) {
        if (!live.empty() && rng() % 3 == 0) {
            const std::size_t i = rng() % live.size();
            for (std::size_t k = 0; k < live[i].size; ++k)
                ASSERT_EQ(live[i].p[k], live[i].mark) << "a block was written through another";
            pool.release(live[i].p, live[i].size);
            live[i] = live.back();
            live.pop_back();
            continue;
        }
        // Mostly pooled sizes, now and then one beyond the largest class.
        const std::size_t size = rng() % 8 == 0 ? BlockPool::kLargestPooled + 1 + rng() % 64
                                                : 1 + rng() % BlockPool::kLargestPooled;
        auto* p = static_cast<unsigned char*>(pool.allocate(size));
        const auto mark = static_cast<unsigned char>(step);
        std::memset(p, mark, size);
        live.push_back({p, size, mark});
    }
    for (const Live& l : live) {
        for (std::size_t k = 0; k < l.size; ++k)
            ASSERT_EQ(l.p[k], l.mark);
        pool.release(l.p, l.size);
    }
}

#ifdef PATROL_ASAN
TEST(BlockPool, FreedBlocksSlackAndUnusedSlabArePoisonedUnderAddressSanitizer) {
    BlockPool pool;
    auto* a = static_cast<char*>(pool.allocate(20));  // a block of 32
    EXPECT_FALSE(__asan_region_is_poisoned(a, 20));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 24)) << "the slack past the size asked for";
    EXPECT_TRUE(__asan_address_is_poisoned(a + 32)) << "the slab beyond the blocks handed out";
    pool.release(a, 20);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 8));
    EXPECT_EQ(pool.allocate(20), a);
    EXPECT_FALSE(__asan_region_is_poisoned(a, 20));
    pool.release(a, 20);
    EXPECT_DEATH(a[4] = 1, "use-after-poison");
}
#endif

}  // namespace
