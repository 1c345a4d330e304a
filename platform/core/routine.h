#pragma once
// Timed routines as C++20 coroutines.
//
//     platform::Routine Door::open() {
//         co_await platform::wait_seconds(1.0f);   // scaled game time
//         ...
//     }
//     StartCoroutine(open());
//
// A routine starts eagerly: the steps before its first co_await run inside the call that makes
// it. It then belongs to the component that StartCoroutine hands it to; deactivating or
// destroying that component, or leaving the scene, destroys the coroutine frame, so it never
// resumes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/core/coroutine.h"

namespace platform {

struct RoutineId {
    uint32_t index = 0;
    uint32_t gen = 0;
    explicit operator bool() const { return gen != 0; }
    bool operator==(const RoutineId&) const = default;
};

// What a suspended routine is waiting for.
struct RoutineWait {
    enum class Kind : uint8_t { None, Seconds, NextFrame, Until };
    Kind kind = Kind::None;
    double wake_time = 0;         // Seconds: scaled time at which it may resume
    std::function<bool()> ready;  // Until: polled once a frame

    // A wait on the clock alone, set in place: no function is made or moved for it.
    void set(Kind k, double time) {
        kind = k;
        wake_time = time;
        if (ready) ready = nullptr;
    }
};

class Routine {
  public:
    struct promise_type {
        RoutineWait wait;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
        // Frames come from the engine's routine pool: thousands start and end in a frame.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    bool done() const { return !handle_ || handle_.done(); }
    // Hands the frame over (to the scheduler).
    Handle release() { return std::exchange(handle_, {}); }

  private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

namespace detail {
// The running engine's scaled time, or a zero when no engine runs: read in place by every timed
// wait, so no call is made for it.
extern const double* routine_time;
}  // namespace detail

// Scaled time now, read by the awaitables (the running engine's clock).
inline double routine_clock() {
    return *detail::routine_time;
}

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        // A wait of no time is over on the next frame, whatever the scale: no need for the
        // wake queue.
        if (seconds <= 0) {
            h.promise().wait.set(RoutineWait::Kind::NextFrame, 0);
        } else {
            h.promise().wait.set(RoutineWait::Kind::Seconds, routine_clock() + seconds);
        }
    }
    void await_resume() const noexcept {}
};

struct WaitNextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().wait.set(RoutineWait::Kind::NextFrame, 0);
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> ready;
    bool await_ready() const { return ready(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = {RoutineWait::Kind::Until, 0, ready};
    }
    void await_resume() const noexcept {}
};

// Resumes on the first frame whose scaled time has reached now + seconds.
inline WaitSeconds wait_seconds(double seconds) {
    return {seconds};
}
// Resumes on the next frame.
inline WaitNextFrame next_frame() {
    return {};
}
// Resumes on the first frame at which `ready()` holds (checked once a frame); a download's
// overload lives with the HTTP service.
inline WaitUntil wait_until(std::function<bool()> ready) {
    return {std::move(ready)};
}

}  // namespace platform
