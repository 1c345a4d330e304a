// A save of the game's progress (eight keys and a flush, as every Preferences assignment does)
// into the SQLite store: on its own, and while another process holds the database's write lock
// (the save then gives up after a few milliseconds and keeps its values for the next one).
// Saves run inside frames, so the worst one counts: each save is timed, and the median, the 99th
// percentile and the worst are reported over a run of saves long enough for the write-ahead log
// to fill several times over.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/log.h"
#include "platform/services/prefs.h"

namespace {

const char* const kKeys[] = {"level",   "levelUnlock",   "score",        "rateUs",
                             "control", "swordSelected", "sword1Unlock", "sword2Unlock"};

std::string NewFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "patrol-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
}

void Save(platform::PrefStore& p, int n) {
    for (const char* key : kKeys)
        p.SetInt(key, n);
    p.Flush();
}

// A child process that holds the write lock until the parent closes the pipe.
struct LockHolder {
    pid_t pid = -1;
    int release_fd = -1;
    explicit LockHolder(const std::string& path) {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);  // else the pipe never reads as closed
            sqlite3* db = nullptr;
            if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
                sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
                _exit(3);
            char c = 'L';
            if (write(up[1], &c, 1) != 1) _exit(4);
            while (read(down[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        release_fd = down[1];
        char c = 0;
        if (read(up[0], &c, 1) != 1) std::abort();
        close(up[0]);
    }
    ~LockHolder() {
        close(release_fd);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

// Milliseconds of each save.
struct SaveTimes {
    std::vector<double> ms;
    void time(platform::PrefStore& p, int n) {
        const auto start = std::chrono::steady_clock::now();
        Save(p, n);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    void report(benchmark::State& state) {
        std::sort(ms.begin(), ms.end());
        if (ms.empty()) return;
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
        state.counters["worst_ms"] = ms.back();
    }
};

void BM_Save(benchmark::State& state) {
    const std::string dir = NewFolder();
    platform::Log log;
    SaveTimes times;
    {
        auto storage = platform::OpenSqliteStorage(dir + "/progress.db", log);
        int n = 0;
        for (auto _ : state)
            times.time(storage->prefs(), ++n);
    }
    times.report(state);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3000);

void BM_SaveWhileAnotherProcessHoldsTheLock(benchmark::State& state) {
    const std::string dir = NewFolder();
    const std::string path = dir + "/progress.db";
    platform::Log log;
    {
        auto storage = platform::OpenSqliteStorage(path, log);
        Save(storage->prefs(), 0);  // the tables exist before the other process locks them
        {
            LockHolder holder(path);
            int n = 0;
            for (auto _ : state)
                Save(storage->prefs(), ++n);
        }
        // Let go: the next save writes everything that waited.
        Save(storage->prefs(), -1);
    }
    // Read back from the file itself, not from the store's buffer.
    if (platform::OpenSqliteStorage(path, log)->prefs().GetInt("level") != -1)
        state.SkipWithError("the save was lost");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveWhileAnotherProcessHoldsTheLock)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
