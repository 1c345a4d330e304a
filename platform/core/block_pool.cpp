#include "platform/core/block_pool.h"

#include <new>

namespace platform {

namespace {

// Under AddressSanitizer the pools step aside, so that a use after free is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PATROL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PATROL_ADDRESS_SANITIZER)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// Slabs are handed out in order and live as long as the process. They start on a cache line, so
// that blocks of a multiple of its size take no more lines than they must.
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kSlabAlign = 64;

}  // namespace

void* BlockPool::allocate(std::size_t size) {
    if (!kPooled || size > kLargestPooled) return ::operator new(size);
    const std::size_t k = (size + kGrain - 1) / kGrain;
    SizeClass& c = classes_[k];
    if (FreeBlock* b = c.free) {
        c.free = b->next;
        // The list runs through blocks freed long ago: the next one is fetched now, so that the
        // next allocation of this size does not wait for it.
        if (c.free) __builtin_prefetch(c.free);
        return b;
    }
    const std::size_t block = k * kGrain;
    if (static_cast<std::size_t>(c.end - c.next) < block) {
        c.next = static_cast<char*>(::operator new (kSlabBytes, std::align_val_t{kSlabAlign}));
        c.end = c.next + kSlabBytes;
    }
    void* p = c.next;
    c.next += block;
    return p;
}

void BlockPool::release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (!kPooled || size > kLargestPooled) {
        ::operator delete(p);
        return;
    }
    SizeClass& c = classes_[(size + kGrain - 1) / kGrain];
    auto* b = static_cast<FreeBlock*>(p);
    b->next = c.free;
    c.free = b;
}

BlockPool& component_pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

BlockPool& object_pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

BlockPool& routine_pool() {
    static BlockPool* pool = new BlockPool;
    return *pool;
}

}  // namespace platform
