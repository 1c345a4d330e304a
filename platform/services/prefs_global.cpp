// The process-wide preference store that game code reaches through platform::prefs().

#include "platform/services/prefs.h"

namespace platform {
namespace {

PrefStore*& installed() {
    static PrefStore* store = nullptr;
    return store;
}

// Made on first use and never destroyed, so prefs() is safe even from static destructors.
PrefStore& fallback() {
    static Storage* storage = MakeMemoryStorage().release();
    return storage->prefs();
}

}  // namespace

PrefStore& prefs() {
    PrefStore* store = installed();
    return store ? *store : fallback();
}

void install_prefs(PrefStore* store) {
    installed() = store;
}

}  // namespace platform
