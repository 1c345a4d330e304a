/*
 * Decodes pictures one at a time on a single thread fed through waiting_ and drained through
 * done_, both under one mutex. Submit queues a job and wakes Loop, which decodes it unlocked and
 * stores the result for TakeDone. A job counts against the capacity until its result is taken, so
 * an owner that stops calling TakeDone soon has its jobs refused.
 */
#include "platform/services/picture_worker.h"

#include <span>
#include <system_error>
#include <utility>

namespace platform {

std::unique_ptr<PictureWorker> PictureWorker::Start(size_t capacity, std::string& why,
                                                    const Launcher& launch) {
    // With a capacity of 0 Submit would refuse every job, so it is raised to 1.
    std::unique_ptr<PictureWorker> worker(new PictureWorker(capacity > 0 ? capacity : 1));
    PictureWorker* self = worker.get();
    try {
        std::function<void()> loop = [self] { self->Loop(); };
        worker->thread_ = launch ? launch(std::move(loop)) : std::thread(std::move(loop));
    } catch (const std::system_error& e) {
        why = e.what();
        return nullptr;
    }
    if (!worker->thread_.joinable()) {
        why = "no thread";
        return nullptr;
    }
    return worker;
}

PictureWorker::~PictureWorker() {
    {
        // Set under the mutex, or Loop could test the flag, miss the change and then sleep through
        // the notify.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool PictureWorker::Submit(Job& job) {
    {
        std::lock_guard lock(mutex_);
        // With capacity 2, one job decoding and one untaken result give 0 + 1 + 1 >= 2.
        if (waiting_.size() + decoding_ + done_.size() >= capacity_) return false;
        waiting_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

std::vector<PictureWorker::Result> PictureWorker::TakeDone() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
}

size_t PictureWorker::held() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + decoding_ + done_.size();
}

void PictureWorker::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        decoding_ = 1;
        lock.unlock();
        // The decode runs unlocked: the owner submits and takes meanwhile.
        Result result;
        result.id = job.id;
        const auto* data = reinterpret_cast<const uint8_t*>(job.bytes.data());
        result.picture = DecodePicture(std::span<const uint8_t>(data, job.bytes.size()), job.limits,
                                       &result.error, &result.failure);
        lock.lock();
        // Both counts change under one lock, so Submit sees no free place in between.
        decoding_ = 0;
        done_.push_back(std::move(result));
    }
}

}  // namespace platform
