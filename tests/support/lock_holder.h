#pragma once
// A child process that holds the write lock of a SQLite file, as another copy of the game or a
// backup tool would.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace test_support {

// A child process that takes the write lock of `path`, says so through the pipe, and lets go
// when the parent writes to it (or after `hold_ms` by itself when that is set).
class LockHolder {
  public:
    explicit LockHolder(const std::string& path, int hold_ms = 0) : by_itself_(hold_ms > 0) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) ADD_FAILURE() << "pipe";
        pid_ = fork();
        if (pid_ == 0) {
            close(up[0]);
            close(down[1]);
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) _exit(3);
            if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(4);
            char c = 'L';
            if (write(up[1], &c, 1) != 1) _exit(5);
            if (hold_ms > 0)
                usleep(static_cast<useconds_t>(hold_ms) * 1000);
            else if (read(down[0], &c, 1) != 1)
                _exit(6);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        release_fd_ = down[1];
        char c = 0;
        locked_ = read(up[0], &c, 1) == 1 && c == 'L';
        close(up[0]);
    }
    ~LockHolder() { Release(); }
    bool locked() const { return locked_; }
    // Lets go of the lock and waits for the child; true when it ended well.
    bool Release() {
        if (pid_ <= 0) return ok_;
        char c = 'U';
        if (!by_itself_ && write(release_fd_, &c, 1) != 1) ADD_FAILURE() << "the holder is gone";
        close(release_fd_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        ok_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return ok_;
    }

  private:
    bool by_itself_;
    pid_t pid_ = 0;
    int release_fd_ = -1;
    bool locked_ = false, ok_ = false;
};

}  // namespace test_support
