#pragma once
// Pictures decoded on a thread of their own, so that a slow or hostile one never holds up a
// frame. The owner hands in the bytes of a picture and later takes what has been decoded; both
// calls come from the owner's thread, and results come back in the order the jobs went in.
//
//     auto worker = PictureWorker::Start(2, why);   // nullptr when no thread can start
//     if (worker->Submit({id, std::move(bytes), limits})) ...   // false: full, try later
//     for (auto& r : worker->TakeDone()) ...        // once a frame

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/services/picture.h"

namespace platform {

class PictureWorker {
  public:
    struct Job {
        size_t id = 0;  // the owner's, handed back with the result
        std::string bytes;
        PictureLimits limits;
    };
    struct Result {
        size_t id = 0;
        std::optional<Picture> picture;
        std::string error;  // one line when there is no picture
        PictureFailure failure = PictureFailure::None;
    };
    // Runs the worker's loop on a new thread; throws std::system_error when it cannot. The
    // default makes a std::thread (tests give one that fails).
    using Launcher = std::function<std::thread(std::function<void()> loop)>;

    // A worker that holds at most `capacity` jobs at a time (waiting or being decoded); nullptr,
    // with `why`, when its thread cannot start.
    static std::unique_ptr<PictureWorker> Start(size_t capacity, std::string& why,
                                                const Launcher& launch = {});
    // Stops the thread once the decode in hand is over; jobs not yet decoded are dropped.
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    // Takes the job, or leaves it untouched and answers false when `capacity` jobs are held.
    bool Submit(Job& job);
    // The results decoded since the last call, in the order their jobs were submitted.
    std::vector<Result> TakeDone();
    // Jobs submitted whose results have not been taken yet.
    size_t held() const;

  private:
    explicit PictureWorker(size_t capacity) : capacity_(capacity) {}
    void Loop();

    const size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;   // guarded by mutex_
    std::vector<Result> done_;  // guarded by mutex_
    size_t decoding_ = 0;       // guarded by mutex_: 1 while a job is in hand
    bool stopping_ = false;     // guarded by mutex_
    std::thread thread_;
};

}  // namespace platform
