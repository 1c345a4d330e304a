#pragma once
// Blocks by size class for the engine's many small objects of one kind (objects, components,
// routine frames): those made one after another sit side by side, and freeing one is a push on
// its class's list, with no neighbour to merge. Made and freed on the engine's thread only.

#include <cstddef>
#include <vector>

namespace platform {

class BlockPool {
  public:
    // Blocks larger than this come from the global heap.
    static constexpr std::size_t kLargestPooled = 1024;

    BlockPool() = default;
    // Frees the slabs: every block of the pool must have been released.
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* allocate(std::size_t size);
    void release(void* p, std::size_t size) noexcept;

  private:
    static constexpr std::size_t kGrain = 16;
    struct FreeBlock {
        FreeBlock* next;
    };
    struct SizeClass {
        FreeBlock* free = nullptr;
        char* next = nullptr;
        char* end = nullptr;
    };
    SizeClass classes_[kLargestPooled / kGrain + 1] = {};
    std::vector<char*> slabs_;
};

// Never destroyed, so that an object freed during the process's exit still has its pool.
BlockPool& component_pool();
BlockPool& object_pool();
BlockPool& routine_pool();

// For the small lists each object keeps (its components, its transform's children): their blocks
// come from the objects' pool, beside the objects, rather than from the global heap, where a
// scene's worth of them freed at once leaves many small chunks to merge.
template <class T>
struct ObjectPoolAllocator {
    using value_type = T;
    ObjectPoolAllocator() = default;
    template <class U>
    ObjectPoolAllocator(const ObjectPoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(object_pool().allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { object_pool().release(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const ObjectPoolAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace platform
