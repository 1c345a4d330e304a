#pragma once
// The persistent key -> integer preference store, and the storage behind it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Log;

// Key -> 32-bit integer. Writes are buffered in memory; Flush() makes them durable at once.
class PrefStore {
  public:
    virtual ~PrefStore() = default;
    virtual int GetInt(std::string_view key, int default_value = 0) const = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual bool HasKey(std::string_view key) const = 0;
    // Removes every key (buffered like a write).
    virtual void DeleteAll() = 0;
    virtual void Flush() = 0;
};

// The ad service's own record of the user's consent decision, kept apart from the preference
// keys (so deleting every preference leaves it).
class ConsentRecord {
  public:
    virtual ~ConsentRecord() = default;
    // The decision on record, or none.
    virtual std::optional<bool> Get() const = 0;
    virtual void Set(bool consent) = 0;
    // Forgets the decision: none on record.
    virtual void Clear() = 0;
};

// Everything the game persists: one database file in the data folder.
class Storage {
  public:
    virtual ~Storage() = default;
    virtual PrefStore& prefs() = 0;
    virtual ConsentRecord& consent() = 0;
};

// Storage in a SQLite file (WAL, synchronous=FULL; the parent folder is created if missing).
// Preference writes are buffered and Flush() commits them in one transaction, so a process
// killed at any moment leaves exactly the values of some completed flush. Consent writes commit
// at once, in their own transaction. Destroying the storage flushes.
// A file that cannot be opened or is not a database is reported on the log in one line; the
// returned storage then works on defaults in memory and never writes or touches the file.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, Log& log);
// Storage that lives and dies with the process (tests, --fresh runs without a data folder).
std::unique_ptr<Storage> MakeMemoryStorage();

// --- The process-wide preference store ------------------------------------------------------
// The store that game code reaches (Preferences, "PolicyAgreed"). Before any install_prefs, and
// after install_prefs(nullptr), it is an in-memory store that lives as long as the process.
PrefStore& prefs();
// Points prefs() at `store` (not owned; the owner uninstalls it, with nullptr, before it goes).
void install_prefs(PrefStore* store);

}  // namespace platform
