#pragma once
// The wake queue of timed routines and repeating calls: a 4-ary min-heap ordered by wake time,
// then by the order the waits were made. Four children per node halve the depth of a binary
// heap, and a node's children share a cache line, which is what a pop costs.

#include <cstddef>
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
        const size_t n = items_.size();
        size_t i = 0;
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

  private:
    static constexpr size_t kArity = 4;
    static bool before(const T& a, const T& b) {
        return a.time != b.time ? a.time < b.time : a.seq < b.seq;
    }
    std::vector<T> items_;
};

}  // namespace platform
