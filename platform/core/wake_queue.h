#pragma once
// The wake queue of timed routines and repeating calls: a 4-ary min-heap ordered by wake time,
// then by the order the waits were made. Four children per node halve the depth of a binary
// heap, and a node's children share a cache line, which is what a pop costs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

template <class T>
class WakeQueue {
  public:
    bool empty() const { return items_.empty(); }
    size_t size() const { return items_.size(); }
    const T& top() const { return items_.front(); }
    void clear() { items_.clear(); }

    void push(T item) {
        size_t i = items_.size();
        items_.push_back(std::move(item));
        while (i > 0) {
            size_t parent = (i - 1) / kArity;
            if (!before(items_[i], items_[parent])) break;
            std::swap(items_[i], items_[parent]);
            i = parent;
        }
    }

    void pop() {
        items_.front() = std::move(items_.back());
        items_.pop_back();
        sift_down(0);
    }

    // Drops every item for which `gone(item)` holds, in time linear in the size. The order in
    // which the rest come out is unchanged (it is a total order: time, then sequence).
    template <class Pred>
    size_t remove_if(Pred gone) {
        const size_t before_size = items_.size();
        items_.erase(std::remove_if(items_.begin(), items_.end(), gone), items_.end());
        for (size_t i = items_.size() / kArity + 1; i-- > 0;)
            sift_down(i);
        return before_size - items_.size();
    }

  private:
    static constexpr size_t kArity = 4;
    static bool before(const T& a, const T& b) {
        return a.time != b.time ? a.time < b.time : a.seq < b.seq;
    }
    void sift_down(size_t i) {
        const size_t n = items_.size();
        for (;;) {
            size_t first = i * kArity + 1;
            if (first >= n) break;
            size_t last = first + kArity < n ? first + kArity : n;
            size_t best = first;
            for (size_t c = first + 1; c < last; ++c)
                if (before(items_[c], items_[best])) best = c;
            if (!before(items_[best], items_[i])) break;
            std::swap(items_[i], items_[best]);
            i = best;
        }
    }
    std::vector<T> items_;
};

}  // namespace platform

namespace platform {

// The schedule of timed waits and repeating calls: a timing wheel of 1/1024 s slots over about one
// second, with a WakeQueue for what lies further ahead. Many calls come due every frame, and a
// wheel hands them over without sifting a heap for each. Items come out slot by slot in time order,
// and in the order they were scheduled within a slot; one scheduled after a drain waits for the
// next.
template <class T>
class TimerWheel {
  public:
    TimerWheel() : slots_(kSlots) {}

    bool empty() const { return in_wheel_ == 0 && later_.empty(); }
    // Items held, due or not.
    size_t size() const { return in_wheel_ + later_.size(); }
    void clear() {
        for (auto& s : slots_)
            s.clear();
        in_wheel_ = 0;
        later_.clear();
    }

    // Inlined into the scheduler: it runs once for every timed wait.
    [[gnu::always_inline]] void push(T item) {
        int64_t t = tick(item.time);
        if (t < base_) t = base_;  // already due
        if (t - base_ < static_cast<int64_t>(kSlots)) {
            slots_[static_cast<size_t>(t) & kMask].push_back(std::move(item));
            ++in_wheel_;
        } else {
            later_.push(std::move(item));
        }
    }

    // Drops every item for which `gone(item)` holds (those that lost their purpose), in time
    // linear in the size; the rest keep their order. Returns how many went.
    template <class Pred>
    size_t remove_if(Pred gone) {
        size_t removed = 0;
        if (in_wheel_ > 0) {
            for (auto& slot : slots_) {
                size_t before_size = slot.size();
                slot.erase(std::remove_if(slot.begin(), slot.end(), gone), slot.end());
                removed += before_size - slot.size();
            }
            in_wheel_ -= removed;
        }
        return removed + later_.remove_if(gone);
    }

    // Appends to `out`, in order, every item whose time is at or before `now`.
    void drain(double now, std::vector<T>& out) {
        const int64_t now_tick = tick(now);
        for (;;) {
            bring_in_later();
            if (in_wheel_ == 0) {
                // Nothing near: jump to the next item ahead, or to now.
                int64_t next = later_.empty() ? now_tick : tick(later_.top().time);
                base_ = std::max(base_, std::min(next, now_tick));
                bring_in_later();
                if (in_wheel_ == 0) return;
            }
            if (base_ > now_tick) return;
            std::vector<T>& slot = slots_[static_cast<size_t>(base_) & kMask];
            if (base_ < now_tick) {
                in_wheel_ -= slot.size();
                for (T& item : slot)
                    out.push_back(std::move(item));
                slot.clear();
                ++base_;
                continue;
            }
            // The slot of `now`: only what is due leaves it.
            size_t kept = 0;
            for (T& item : slot) {
                if (item.time <= now) {
                    out.push_back(std::move(item));
                    --in_wheel_;
                } else {
                    slot[kept++] = std::move(item);
                }
            }
            slot.resize(kept);
            return;
        }
    }

  private:
    static constexpr size_t kSlots = 1024;
    static constexpr size_t kMask = kSlots - 1;
    static constexpr double kSlotsPerSecond = 1024.0;
    // floor(time * kSlotsPerSecond), without a call to the maths library's floor (the baseline
    // x86-64 instruction set has no rounding instruction).
    static int64_t tick(double time) {
        const double x = time * kSlotsPerSecond;
        const auto t = static_cast<int64_t>(x);
        return x < static_cast<double>(t) ? t - 1 : t;
    }

    void bring_in_later() {
        while (!later_.empty() && tick(later_.top().time) - base_ < static_cast<int64_t>(kSlots)) {
            T item = later_.top();
            later_.pop();
            int64_t t = std::max(tick(item.time), base_);
            slots_[static_cast<size_t>(t) & kMask].push_back(std::move(item));
            ++in_wheel_;
        }
    }

    std::vector<std::vector<T>> slots_;
    size_t in_wheel_ = 0;
    int64_t base_ = 0;  // the slot of the earliest time not yet handed over
    WakeQueue<T> later_;
};

}  // namespace platform
