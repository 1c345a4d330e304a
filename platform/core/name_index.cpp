#include "platform/core/name_index.h"

#include <functional>

#include "platform/core/object.h"

namespace platform {

namespace {
constexpr size_t npos = static_cast<size_t>(-1);
constexpr size_t kFirstSize = 64;
}  // namespace

uint32_t NameIndex::hash_of(std::string_view name) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(name));
}

size_t NameIndex::slot_of(std::string_view name, uint32_t hash) const {
    if (slots_.empty()) return npos;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.first) return npos;
        if (s.hash == hash && s.first->name() == name) return i;
    }
}

void NameIndex::add_all(const std::vector<GameObject*>& objs, std::vector<Entry>& entries) {
    // Objects bearing the same name count more than once here, so this may grow early.
    reserve(size_ + objs.size());
    entries.resize(objs.size());
    for (size_t i = 0; i < objs.size(); ++i)
        entries[i].hash = hash_of(objs[i]->name());
    for (size_t i = 0; i < objs.size(); ++i)
        entries[i].pos = add(*objs[i], entries[i].hash);
}

void NameIndex::reserve(size_t names) {
    // At most three quarters full, so that runs stay short.
    if (names * 4 <= slots_.size() * 3) return;
    size_t size = slots_.empty() ? kFirstSize : slots_.size() * 2;
    while (names * 4 > size * 3)
        size *= 2;
    rehash(size);
}

uint32_t NameIndex::add(GameObject& o, uint32_t hash) {
    const std::string_view name = o.name();
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.first) {
            s = {&o, hash, 0};
            ++size_;
            return 0;
        }
        if (s.hash != hash || s.first->name() != name) continue;
        if (!s.more) {
            if (free_more_.empty()) {
                more_.emplace_back();
                s.more = static_cast<uint32_t>(more_.size());
            } else {
                s.more = free_more_.back() + 1;
                free_more_.pop_back();
            }
        }
        std::vector<GameObject*>& more = more_[s.more - 1];
        more.push_back(&o);
        return static_cast<uint32_t>(more.size());
    }
}

GameObject* NameIndex::remove(GameObject& o, Entry entry) {
    const uint32_t pos = entry.pos;
    const size_t at = slot_of(o.name(), entry.hash);
    if (at == npos) return nullptr;
    Slot& s = slots_[at];
    if (s.more) {
        // The last of the side list takes the place of the one that goes.
        std::vector<GameObject*>& more = more_[s.more - 1];
        GameObject* last = more.back();
        more.pop_back();
        if (more.empty()) {
            free_more_.push_back(s.more - 1);
            s.more = 0;
        }
        if (last == &o) return nullptr;
        (pos == 0 ? s.first : more[pos - 1]) = last;
        return last;
    }
    // The name's last bearer: the slots after it in its run move back over the hole, each as
    // far as its home slot allows.
    const size_t mask = slots_.size() - 1;
    size_t hole = at;
    for (size_t j = (at + 1) & mask; slots_[j].first; j = (j + 1) & mask) {
        const size_t home = slots_[j].hash & mask;
        // Whether `home` lies cyclically in (hole, j]: then the slot must stay where it is.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays) continue;
        slots_[hole] = slots_[j];
        hole = j;
    }
    slots_[hole] = {nullptr, 0, 0};
    --size_;
    return nullptr;
}

NameIndex::Bearers NameIndex::find(std::string_view name) const {
    const size_t at = slot_of(name, hash_of(name));
    if (at == npos) return {};
    const Slot& s = slots_[at];
    return {s.first, s.more ? &more_[s.more - 1] : nullptr};
}

void NameIndex::rehash(size_t size) {
    std::vector<Slot> old(size, Slot{nullptr, 0, 0});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.first) continue;
        size_t i = s.hash & mask;
        while (slots_[i].first)
            i = (i + 1) & mask;
        slots_[i] = s;
    }
}

}  // namespace platform
