// The timing wheel against a plain list of what is scheduled: every item comes out exactly once,
// on the first drain whose time has reached it, slot by slot in time order, with items removed
// on the way never coming out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/core/wake_queue.h"

namespace coretest {
namespace {

struct Item {
    double time;
    uint64_t seq;
};

TEST(TimerWheel, HandsOverWhatIsDueOnceAndInSlotOrder) {
    // Times on slot edges (k / 1024 s), just either side of them, and anywhere, up to three
    // seconds ahead (past the wheel's second, so through the queue behind it); drains at edges
    // and between them.
    constexpr double kSlot = 1.0 / 1024.0;
    std::mt19937 rng(11);
    auto edge = [&](double from) {
        return std::ceil(from / kSlot) * kSlot + kSlot * static_cast<double>(rng() % 3072);
    };
    auto pick = [&](double now) {
        switch (rng() % 4) {
            case 0:
                return edge(now);
            case 1:
                return std::nextafter(edge(now), 0.0);
            case 2:
                return std::nextafter(edge(now), 1e9);
            default:
                return now + 3.0 * static_cast<double>(rng() % 100000) / 100000.0;
        }
    };
    platform::TimerWheel<Item> wheel;
    std::vector<Item> waiting;  // the model
    uint64_t seq = 0;
    double now = 0;
    for (int round = 0; round < 400; ++round) {
        for (int k = static_cast<int>(rng() % 40); k > 0; --k) {
            Item it{pick(now), seq++};
            wheel.push(it);
            waiting.push_back(it);
        }
        if (round % 50 == 49) {  // some lose their purpose
            auto gone = [](const Item& it) { return it.seq % 7 == 3; };
            wheel.remove_if(gone);
            waiting.erase(std::remove_if(waiting.begin(), waiting.end(), gone), waiting.end());
        }
        // A 1/60 s frame, or on to one of the next fifty slot edges.
        now = rng() % 2 ? now + 1.0 / 60.0
                        : std::ceil(now / kSlot) * kSlot + kSlot * static_cast<double>(rng() % 50);
        std::vector<Item> out;
        wheel.drain(now, out);

        std::vector<uint64_t> want, got;
        for (const Item& it : waiting)
            if (it.time <= now) want.push_back(it.seq);
        for (const Item& it : out)
            got.push_back(it.seq);
        std::sort(want.begin(), want.end());
        std::vector<uint64_t> got_sorted = got;
        std::sort(got_sorted.begin(), got_sorted.end());
        ASSERT_EQ(got_sorted, want) << "round " << round << " at " << now;
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_LE(std::floor(out[i - 1].time / kSlot), std::floor(out[i].time / kSlot))
                << "round " << round;
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [&](const Item& it) { return it.time <= now; }),
                      waiting.end());
        ASSERT_EQ(wheel.size(), waiting.size());
    }
}

}  // namespace
}  // namespace coretest
