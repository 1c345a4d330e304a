/*
 * Keeps the table of component types under two keys: the C++ type, whose map owns each entry, and
 * the registered name, whose map only points at it.
 */
#include "platform/core/registry.h"

#include "platform/core/object.h"

namespace platform {

Registry& registry() {
    static Registry r;  // built on first use, so registration order across files does not matter
    return r;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = by_name_.find(name);
    return it == by_name_.end() ? nullptr : it->second;
}

TypeInfo& Registry::add(std::type_index type, TypeInfo info) {
    // Registering a type again overwrites its entry in place, so TypeInfo pointers already handed
    // out stay valid.
    auto& slot = by_type_[type];
    if (!slot) slot = std::make_unique<TypeInfo>();
    *slot = std::move(info);
    by_name_[slot->name] = slot.get();
    return *slot;
}

const TypeInfo& Registry::add_bare(std::type_index type,
                                   std::function<std::unique_ptr<Component>()> f, uint8_t calls) {
    TypeInfo info;
    info.name = type.name();
    info.create = std::move(f);
    info.calls = calls;
    // by_name_ is left alone, so find() and all() do not see a bare entry.
    auto& slot = by_type_[type];
    slot = std::make_unique<TypeInfo>(std::move(info));
    return *slot;
}

std::vector<const TypeInfo*> Registry::all() const {
    std::vector<const TypeInfo*> out;
    for (auto& [n, t] : by_name_)
        out.push_back(t);
    return out;
}

}  // namespace platform
