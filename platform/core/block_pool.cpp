#include "platform/core/block_pool.h"

#include <new>

#include "platform/core/sanitizer.h"

namespace platform {

namespace {

// Slabs are handed out in order and live as long as their pool (the engine's pools live as long
// as the process). They start on a cache line, so that blocks of a multiple of its size take no
// more lines than they must.
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kSlabAlign = 64;

}  // namespace

// Under AddressSanitizer every byte that is not part of a live block is poisoned: a freed block
// (its free-list link is unpoisoned only while the pool reads or writes it), the rest of a block
// past the size asked for, and the part of a slab not handed out yet. A use after free or past
// the end is then reported as it is without the pools.
BlockPool::~BlockPool() {
    for (char* slab : slabs_) {
        PATROL_UNPOISON(slab, kSlabBytes);
        ::operator delete (slab, std::align_val_t{kSlabAlign});
    }
}

void* BlockPool::allocate(std::size_t size) {
    if (size > kLargestPooled) return ::operator new(size);
    const std::size_t k = (size + kGrain - 1) / kGrain;
    const std::size_t block = k * kGrain;
    SizeClass& c = classes_[k];
    void* p;
    if (FreeBlock* b = c.free) {
        PATROL_UNPOISON(b, sizeof(FreeBlock));
        c.free = b->next;
        p = b;
    } else {
        if (static_cast<std::size_t>(c.end - c.next) < block) {
            c.next = static_cast<char*>(::operator new (kSlabBytes, std::align_val_t{kSlabAlign}));
            c.end = c.next + kSlabBytes;
            slabs_.push_back(c.next);
            PATROL_POISON(c.next, kSlabBytes);
        }
        p = c.next;
        c.next += block;
    }
    PATROL_POISON(p, block);
    PATROL_UNPOISON(p, size);
    return p;
}

void BlockPool::release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kLargestPooled) {
        ::operator delete(p);
        return;
    }
    const std::size_t k = (size + kGrain - 1) / kGrain;
    SizeClass& c = classes_[k];
    PATROL_UNPOISON(p, sizeof(FreeBlock));
    auto* b = static_cast<FreeBlock*>(p);
    b->next = c.free;
    c.free = b;
    PATROL_POISON(p, k * kGrain);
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
