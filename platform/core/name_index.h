#pragma once
// The live objects by name, for finding objects by path and resolving a scene file's references.
// Most names are borne by one object: an entry holds its first bearer in the table itself and any
// others in a side list. The table is open addressing with linear probing over a power of two of
// 16-byte slots, so that a lookup among 100k names reads one or two cache lines; a removal shifts
// the rest of its run back, so no tombstones pile up over loads and unloads.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class GameObject;

class NameIndex {
  public:
    // The bearers of one name: `first`, then `more`, in no particular order.
    struct Bearers {
        GameObject* first = nullptr;
        const std::vector<GameObject*>* more = nullptr;
    };

    // Where an object stands in the index: the hash of its name, and its place among the
    // bearers of that name. Kept by the caller for the object's removal.
    struct Entry {
        uint32_t hash;
        uint32_t pos;
    };
    static uint32_t hash_of(std::string_view name);

    // Adds each of `objs`, giving their entries in `entries`, in the same order.
    void add_all(const std::vector<GameObject*>& objs, std::vector<Entry>& entries);
    // Takes `o` out; the bearer moved into its place, if any, is returned so that its entry can
    // be updated.
    GameObject* remove(GameObject& o, Entry entry);
    Bearers find(std::string_view name) const;

  private:
    struct Slot {
        GameObject* first;  // null: the slot is empty
        uint32_t hash;      // low bits of the name's hash; its home slot is hash & mask
        uint32_t more;      // 1 + the index of its side list in more_, or 0
    };
    uint32_t add(GameObject& o, uint32_t hash);  // the table has room
    void reserve(size_t names);
    size_t slot_of(std::string_view name, uint32_t hash) const;  // its slot, or npos
    void rehash(size_t size);

    std::vector<Slot> slots_;
    size_t size_ = 0;
    std::vector<std::vector<GameObject*>> more_;
    std::vector<uint32_t> free_more_;
};

}  // namespace platform
