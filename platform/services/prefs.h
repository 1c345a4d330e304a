#pragma once
// The persistent key -> integer preference store, and the storage behind it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
    using NoticeSink = std::function<void(const std::string&)>;

    virtual ~Storage() = default;
    virtual PrefStore& prefs() = 0;
    virtual ConsentRecord& consent() = 0;
    // A moment no frame waits for (a scene is being loaded): the storage may tidy its file.
    virtual void Idle() {}
    // The last flush, at quit: it waits longer for another process's lock. Returns "progress
    // could not be saved: FOLDER: REASON" when something the game wrote is still not in the file,
    // empty otherwise (and for a storage that never had a file: the player was told at start).
    virtual std::string FlushAtQuit() {
        prefs().Flush();
        return {};
    }

    // --- What the player is told ----------------------------------------------------------
    // "progress will not be saved: FOLDER: REASON" while progress is not being saved: the file
    // could not be used at start, or a save failed and none has succeeded since. Empty while
    // progress is saved.
    const std::string& save_notice() const { return save_notice_; }
    // The notice the first time it is called after the notice appears, empty otherwise: the game
    // shows each appearance once. A save that succeeds takes back one not yet taken.
    std::string TakeSaveNotice() { return std::exchange(notice_pending_, std::string()); }
    bool save_notice_waiting() const { return !notice_pending_.empty(); }
    // Called with the notice each time it appears after start (the executable writes it on
    // standard error and in the debug log); the notice of the start is the caller's to print.
    void set_notice_sink(NoticeSink sink) { notice_sink_ = std::move(sink); }
    // "prefs: ignoring stored values that are not 32-bit integers (defaults used): KEYS" when
    // the file held such values at start, else empty.
    const std::string& ignored_values() const { return ignored_values_; }

  protected:
    // At start, before anyone could listen.
    void set_save_notice(std::string text) {
        save_notice_ = text;
        notice_pending_ = std::move(text);
    }
    // A save failed: the notice appears unless it is up already.
    void save_failed(std::string notice) {
        if (!save_notice_.empty()) return;
        set_save_notice(std::move(notice));
        if (notice_sink_) notice_sink_(save_notice_);
    }
    // Everything written is in the file again: the notice goes.
    void saved() {
        save_notice_.clear();
        notice_pending_.clear();
    }
    void set_ignored_values(std::string line) { ignored_values_ = std::move(line); }

  private:
    std::string save_notice_, notice_pending_, ignored_values_;
    NoticeSink notice_sink_;
};

// Storage in a SQLite file (WAL, synchronous=FULL; the parent folder is created if missing).
// Preference writes are buffered and Flush() commits them in one transaction, so a process
// killed at any moment leaves exactly the values of some completed flush. Consent writes commit
// at once, in their own transaction. Destroying the storage flushes as FlushAtQuit does (unless
// that ran and nothing was written since). A flush is its commit alone: the WAL is copied into
// the database file on Idle(), at the start and at the end, once it is long.
// A lock held by another process makes a write wait a few milliseconds at most: what could not
// be written (preferences and the consent record) stays buffered for the next flush. A failed
// write (a lock, a full disk) raises the save notice; the next write that leaves nothing
// waiting takes it down.
// A stored value that is not a 32-bit integer reads as absent (one log line names the keys, and
// ignored_values() holds it); it is never converted, and stays in the file until the game
// writes that key.
// A file that cannot be opened, is not a database, or is a database of someone else (other
// tables and none of ours) is reported on the log in one line and in save_notice(); the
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
