// The preference store and the ad service's consent record in one SQLite file.
//
// Durability: the database runs in WAL mode with synchronous=FULL and every Flush() is one
// transaction, so a process killed at any moment leaves the values of the last completed flush
// (SQLite's WAL recovery drops a half-written transaction on the next open).
//
// Cost inside a frame: a flush is the commit and little else. Its statements are prepared once,
// when the file is opened, and a commit never checkpoints the WAL into the database file (SQLite
// would, every thousand pages): checkpoints run at moments no frame waits for, when the file is
// opened, on Idle() (a scene load) and at the last flush, once the WAL has grown past
// kCheckpointFrames.
//
// Safety of someone else's file: before SQLite sees the file we check its header ourselves, and
// before anything is written we read the schema and every row we need. A database with tables of
// its own and none of ours is someone else's. Any failure up to there is reported in one log
// line and the storage runs in memory; the file is never written.
//
// Locks: another process holding the database makes a write wait kWriteBusyMs at most (a flush
// runs inside a frame); what could not be written stays buffered for the next flush. Opening and
// the flush at quit, outside any frame, wait longer. A failed write, whatever the cause, raises
// the save notice; it goes when a write leaves nothing waiting.

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace platform {
namespace {

constexpr int kOpenBusyMs = 1000;  // at start: reading the file and setting it up
constexpr int kWriteBusyMs = 3;    // a flush or a consent write during play
constexpr int kQuitBusyMs = 1000;  // the last flush
// WAL frames (pages written) after which an idle moment copies them into the database file:
// SQLite's own default for checkpoints.
constexpr int kCheckpointFrames = 1000;

// One transaction, so that a new file costs one commit.
constexpr const char kSchema[] =
    "BEGIN;"
    "CREATE TABLE IF NOT EXISTS prefs ("
    "  key TEXT PRIMARY KEY NOT NULL,"
    "  value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS ad_consent ("
    "  id INTEGER PRIMARY KEY CHECK (id = 1),"
    "  consent INTEGER NOT NULL);"
    "COMMIT;";

// A prepared statement that finalizes itself.
class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Stmt() { sqlite3_finalize(stmt_); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs a prepared statement that returns no rows, leaving it ready to run again.
bool Run(const Stmt& st) {
    const int rc = sqlite3_step(st.get());
    sqlite3_reset(st.get());
    return rc == SQLITE_DONE;
}

std::string ErrorText(sqlite3* db) {
    return db ? sqlite3_errmsg(db) : "out of memory";
}

// Stores the reason and answers false, so a failing step reads as one line.
bool Fail(std::string& error, std::string reason) {
    error = std::move(reason);
    return false;
}

void ReportUnusable(Log& log, const std::string& path, const std::string& reason) {
    log.write("prefs: cannot open " + path + ": " + reason +
              "; running on defaults in memory, the file is not written");
}

// The folder the player knows: the data folder holding the file.
std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A stored value as a 32-bit integer, or none when it is anything else (text, a real, a blob,
// null, or an integer beyond 32 bits): those read as absent, never converted.
std::optional<int> ColumnInt32(sqlite3_stmt* st, int column) {
    if (sqlite3_column_type(st, column) != SQLITE_INTEGER) return std::nullopt;
    const sqlite3_int64 v = sqlite3_column_int64(st, column);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

// Looks at the file before SQLite does. Returns the reason it is not usable, or nothing when it
// is absent, empty (SQLite makes a new database of it) or starts with SQLite's header.
std::optional<std::string> CheckFileHeader(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string(std::strerror(errno));
    static constexpr char kMagic[] = "SQLite format 3";  // 16 bytes with its terminating zero
    char header[sizeof kMagic] = {};
    ssize_t n = ::read(fd, header, sizeof header);
    int read_errno = errno;
    ::close(fd);
    if (n < 0) return std::string(std::strerror(read_errno));
    if (n == 0) return std::nullopt;
    if (n < static_cast<ssize_t>(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return std::string("file is not a database");
    return std::nullopt;
}

#ifdef __EMSCRIPTEN__
// clang-format off
// In a browser the data folder lives in the page's memory, and the page (web/page.js) keeps it in
// IndexedDB: each commit is copied there, and what went wrong with the browser's storage (none
// offered, refused, full) is one line the game shows as its save notice.
EM_JS(void, persist_to_browser, (), {
    if (Module.patrolPersist) Module.patrolPersist();
});
EM_JS(void, browser_storage_problem, (char* to, int size), {
    stringToUTF8(Module.patrolStoreProblem || "", to, size);
});
// clang-format on

std::string BrowserStorageProblem() {
    char text[256] = {};
    browser_storage_problem(text, sizeof text);
    return text;
}
#endif

class SqliteStorage final : public Storage {
  public:
    // db == nullptr: in memory only (the file could not be used).
    SqliteStorage(sqlite3* db, Log& log, std::string path)
        : db_(db), log_(log), folder_(FolderOf(path)), prefs_(*this), consent_(*this) {}

    ~SqliteStorage() override {
        if (!quit_flushed_) FlushAtQuit();
        Idle();
        Detach();
    }

    // In memory from the start: `reason` is why the file is not used.
    void MarkUnsaved(const std::string& reason) {
        set_save_notice("progress will not be saved: " + folder_ + ": " + reason);
    }

    PrefStore& prefs() override { return prefs_; }
    ConsentRecord& consent() override { return consent_; }

    void Idle() override {
        if (!db_ || wal_frames_ < kCheckpointFrames) return;
        // Passive: it copies what no reader of another process still needs, and never waits.
        int log = 0, copied = 0;
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) ==
                SQLITE_OK &&
            log == copied)
            wal_frames_ = 0;  // the next commit starts the WAL over
    }

    // A normal quit keeps what was written, waiting a little longer for another process.
    // A second call with nothing written since answers as the first, without waiting again.
    std::string FlushAtQuit() override {
        if (quit_flushed_) return quit_result_;
        if (db_) sqlite3_busy_timeout(db_, kQuitBusyMs);
        prefs_.Flush();
        if (db_) sqlite3_busy_timeout(db_, kWriteBusyMs);
        quit_flushed_ = true;
        quit_result_.clear();
        if (db_ && Unsaved())
            quit_result_ = "progress could not be saved: " + folder_ + ": " + last_error_;
        return quit_result_;
    }

    // Reads every row this storage keeps. False (with the reason) when the file's tables are
    // not what we expect; nothing has been written then.
    bool LoadAll(std::string& error) {
        bool has_prefs = false, has_consent = false;
        int other_tables = 0;
        {
            Stmt tables(db_, "SELECT name FROM sqlite_master WHERE type = 'table'");
            if (!tables.ok()) return Fail(error, ErrorText(db_));
            int rc;
            while ((rc = sqlite3_step(tables.get())) == SQLITE_ROW) {
                auto name = reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0));
                if (!name) continue;
                if (std::strcmp(name, "prefs") == 0)
                    has_prefs = true;
                else if (std::strcmp(name, "ad_consent") == 0)
                    has_consent = true;
                else
                    ++other_tables;
            }
            if (rc != SQLITE_DONE) return Fail(error, ErrorText(db_));
        }
        if (!has_prefs && !has_consent && other_tables > 0)
            return Fail(error, "the database is someone else's (" + std::to_string(other_tables) +
                                   " other tables, none of the game's)");
        std::string ignored;  // keys whose stored value is not a 32-bit integer
        auto ignore = [&](const std::string& key) {
            ignored += (ignored.empty() ? "" : ", ") + key;
        };
        if (has_prefs) {
            Stmt rows(db_, "SELECT key, value FROM prefs ORDER BY key");
            if (!rows.ok()) return Fail(error, ErrorText(db_));
            int rc;
            while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
                auto key = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), 0));
                if (!key) continue;
                if (auto v = ColumnInt32(rows.get(), 1))
                    prefs_.values_[key] = *v;
                else
                    ignore(std::string("\"") + key + "\"");
            }
            if (rc != SQLITE_DONE) return Fail(error, ErrorText(db_));
        }
        if (has_consent) {
            Stmt row(db_, "SELECT consent FROM ad_consent WHERE id = 1");
            if (!row.ok()) return Fail(error, ErrorText(db_));
            int rc = sqlite3_step(row.get());
            if (rc == SQLITE_ROW) {
                if (auto v = ColumnInt32(row.get(), 0))
                    consent_.value_ = *v != 0;
                else
                    ignore("the consent record");
            } else if (rc != SQLITE_DONE) {
                return Fail(error, ErrorText(db_));
            }
        }
        if (!ignored.empty()) {
            set_ignored_values(
                "prefs: ignoring stored values that are not 32-bit integers (defaults used): " +
                ignored);
            log_.write(ignored_values());
        }
        return true;
    }

    // Switches the file to WAL with full syncs, makes sure both tables exist and prepares the
    // statements of a flush. The first writes to the file happen here.
    bool Prepare(std::string& error) {
        {
            Stmt wal(db_, "PRAGMA journal_mode = WAL");
            if (!wal.ok() || sqlite3_step(wal.get()) != SQLITE_ROW)
                return Fail(error, ErrorText(db_));
            auto mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
            if (!mode || std::strcmp(mode, "wal") != 0)
                return Fail(error, std::string("cannot switch to WAL mode (got ") +
                                       (mode ? mode : "nothing") + ")");
        }
        if (!Exec(db_, "PRAGMA synchronous = FULL") || !Exec(db_, kSchema))
            return Fail(error, ErrorText(db_));
        // Commits report the WAL's length here instead of checkpointing it themselves.
        sqlite3_wal_hook(
            db_,
            [](void* self, sqlite3*, const char*, int frames) {
                static_cast<SqliteStorage*>(self)->wal_frames_ = frames;
                return SQLITE_OK;
            },
            this);
        statements_ = std::make_unique<Statements>(db_);
        if (!statements_->ok()) return Fail(error, ErrorText(db_));
        // What earlier runs left in the WAL: checkpointed now, before any frame, once it is long.
        wal_frames_ = WalFramesOnDisk();
        Idle();
        return true;
    }

    // Drops the file and whatever was read from it: from now on the storage is in memory only,
    // on defaults.
    void Detach() {
        statements_.reset();  // finalized before the connection closes
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
        prefs_.values_.clear();
        consent_.value_.reset();
        consent_.pending_ = false;
        set_ignored_values({});  // nothing read from the file is used
    }

    // From now on writes wait only briefly for another process's lock.
    void StartPlaying() { sqlite3_busy_timeout(db_, kWriteBusyMs); }

  private:
    // Something the game wrote is not in the file: a flush or the consent record failed.
    bool Unsaved() const { return prefs_.failing_ || consent_.pending_; }
    void WriteFailed(std::string reason) {
        last_error_ = std::move(reason);
        save_failed("progress will not be saved: " + folder_ + ": " + last_error_);
    }
    void WriteDone() {
#ifdef __EMSCRIPTEN__
        if (std::string problem = BrowserStorageProblem(); !problem.empty())
            return WriteFailed(problem);
        persist_to_browser();
#endif
        if (!Unsaved()) saved();
    }

    class Prefs final : public PrefStore {
      public:
        explicit Prefs(SqliteStorage& owner) : owner_(owner) {}

        int GetInt(std::string_view key, int default_value) const override {
            auto it = values_.find(key);
            return it == values_.end() ? default_value : it->second;
        }
        void SetInt(std::string_view key, int value) override {
            values_.insert_or_assign(std::string(key), value);
            writes_.insert_or_assign(std::string(key), value);
            owner_.quit_flushed_ = false;
        }
        bool HasKey(std::string_view key) const override {
            return values_.find(key) != values_.end();
        }
        void DeleteAll() override {
            values_.clear();
            writes_.clear();
            cleared_ = true;
            owner_.quit_flushed_ = false;
        }
        void Flush() override {
            if (!cleared_ && writes_.empty() && !owner_.consent_.pending_) return;
            if (owner_.db_ && !Commit()) return;  // kept buffered: the next flush tries again
            writes_.clear();
            cleared_ = false;
            owner_.consent_.pending_ = false;
            if (owner_.db_) owner_.WriteDone();
        }

      private:
        friend class SqliteStorage;

        // Every buffered delete and write (and a consent record that could not be written) in
        // one transaction.
        bool Commit() {
            sqlite3* db = owner_.db_;
            Statements& st = *owner_.statements_;
            bool ok = Run(st.begin);
            if (ok && owner_.consent_.pending_) ok = owner_.consent_.Write();
            if (ok && cleared_) ok = Run(st.delete_prefs);
            for (auto it = writes_.begin(); ok && it != writes_.end(); ++it) {
                sqlite3_bind_text(st.put_pref.get(), 1, it->first.data(),
                                  static_cast<int>(it->first.size()), SQLITE_STATIC);
                sqlite3_bind_int(st.put_pref.get(), 2, it->second);
                ok = Run(st.put_pref);
            }
            if (ok) ok = Run(st.commit);
            if (!ok) {
                // One line per run of failures, not one per flush.
                const std::string reason = ErrorText(db);
                if (!failing_) owner_.log_.write("prefs: flush failed: " + reason);
                failing_ = true;
                if (!sqlite3_get_autocommit(db)) Run(st.rollback);
                owner_.WriteFailed(reason);
                return false;
            }
            failing_ = false;
            return true;
        }

        SqliteStorage& owner_;
        std::map<std::string, int, std::less<>> values_;  // what reads see
        std::map<std::string, int, std::less<>> writes_;  // written since the last flush
        bool cleared_ = false;                            // DeleteAll since the last flush
        bool failing_ = false;
    };

    class Consent final : public ConsentRecord {
      public:
        explicit Consent(SqliteStorage& owner) : owner_(owner) {}

        std::optional<bool> Get() const override { return value_; }
        void Set(bool consent) override {
            value_ = consent;
            if (!owner_.db_) return;
            owner_.quit_flushed_ = false;
            // Its own small transaction, apart from the buffered preference writes. When it
            // cannot be written now (a lock), the next flush writes it.
            pending_ = true;
            if (Write()) {
                pending_ = false;
                owner_.WriteDone();
            } else {
                const std::string reason = ErrorText(owner_.db_);
                if (!failing_)
                    owner_.log_.write("prefs: cannot store the consent record yet: " + reason);
                owner_.WriteFailed(reason);
            }
            failing_ = pending_;
        }
        void Clear() override {
            value_.reset();
            sqlite3* db = owner_.db_;
            if (!db) return;
            if (!Run(owner_.statements_->delete_consent))
                owner_.log_.write("prefs: cannot clear the consent record: " + ErrorText(db));
        }

      private:
        friend class SqliteStorage;

        bool Write() {
            const Stmt& put = owner_.statements_->put_consent;
            sqlite3_bind_int(put.get(), 1, *value_ ? 1 : 0);
            return Run(put);
        }

        SqliteStorage& owner_;
        std::optional<bool> value_;
        bool pending_ = false;  // set but not yet in the file
        bool failing_ = false;
    };

    // The statements of every write, prepared once the tables exist.
    struct Statements {
        explicit Statements(sqlite3* db)
            : begin(db, "BEGIN IMMEDIATE"),
              commit(db, "COMMIT"),
              rollback(db, "ROLLBACK"),
              put_pref(db, "INSERT OR REPLACE INTO prefs (key, value) VALUES (?1, ?2)"),
              delete_prefs(db, "DELETE FROM prefs"),
              put_consent(db, "INSERT OR REPLACE INTO ad_consent (id, consent) VALUES (1, ?1)"),
              delete_consent(db, "DELETE FROM ad_consent") {}
        bool ok() const {
            return begin.ok() && commit.ok() && rollback.ok() && put_pref.ok() &&
                   delete_prefs.ok() && put_consent.ok() && delete_consent.ok();
        }
        Stmt begin, commit, rollback, put_pref, delete_prefs, put_consent, delete_consent;
    };

    // Frames in the WAL file as a previous run left it (its size less the header, in frames of
    // a page and a frame header); 0 when there is none.
    int WalFramesOnDisk() const {
        const char* file = sqlite3_db_filename(db_, "main");
        struct stat st {};
        if (!file || ::stat((std::string(file) + "-wal").c_str(), &st) != 0) return 0;
        int page = 4096;
        {
            Stmt size(db_, "PRAGMA page_size");
            if (size.ok() && sqlite3_step(size.get()) == SQLITE_ROW)
                page = sqlite3_column_int(size.get(), 0);
        }
        constexpr long long kWalHeader = 32, kFrameHeader = 24;
        const long long frames = (st.st_size - kWalHeader) / (page + kFrameHeader);
        return static_cast<int>(std::clamp<long long>(frames, 0, 1 << 30));
    }

    sqlite3* db_;
    Log& log_;
    const std::string folder_;   // the data folder, as the notices name it
    std::string last_error_;     // why the last write failed
    bool quit_flushed_ = false;  // FlushAtQuit ran and nothing was written since
    std::string quit_result_;    // what it answered
    Prefs prefs_;
    Consent consent_;
    std::unique_ptr<Statements> statements_;
    int wal_frames_ = 0;  // frames in the WAL since it was last checkpointed whole
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path, Log& log) {
    auto in_memory = [&](const std::string& reason) -> std::unique_ptr<Storage> {
        ReportUnusable(log, path, reason);
        auto storage = std::make_unique<SqliteStorage>(nullptr, log, path);
        storage->MarkUnsaved(reason);
        return storage;
    };
    if (path.empty()) return in_memory("no path given");
#ifdef __EMSCRIPTEN__
    if (std::string problem = BrowserStorageProblem(); !problem.empty()) return in_memory(problem);
#endif

    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) return in_memory("cannot create its folder: " + ec.message());
    }
    if (auto bad = CheckFileHeader(path)) return in_memory(*bad);

    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string reason = ErrorText(db);
        sqlite3_close(db);
        return in_memory(reason);
    }
    sqlite3_extended_result_codes(db, 1);
#ifdef __EMSCRIPTEN__
    // One page holds the file: the WAL's index stays in the heap instead of a shared mapping of
    // a -shm file, which the browser's file system cannot share.
    sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
#endif
    sqlite3_busy_timeout(db, kOpenBusyMs);  // another copy of the game flushing at this moment
    // Every commit is already durable in the WAL; a checkpoint at close would only add syncs to
    // the app's exit (SQLite checkpoints on its own as the WAL grows).
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    auto storage = std::make_unique<SqliteStorage>(db, log, path);
    std::string error;
    if (sqlite3_db_readonly(db, "main") == 1) {
        error = "the file is read-only";
    } else if (!storage->LoadAll(error)) {
        // Not a database, or not ours: nothing has been written.
    } else if (!storage->Prepare(error)) {
        // The schema could not be set up; stop writing at once.
    } else {
        storage->StartPlaying();
        return storage;
    }
    storage->Detach();
    ReportUnusable(log, path, error);
    storage->MarkUnsaved(error);
    return storage;
}

}  // namespace platform
