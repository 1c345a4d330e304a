#pragma once
// The scheduler of timed routines and repeating calls: who waits for what, and who is due. The
// engine owns one and drives it in step 6 of each frame (routines resume, then repeating calls
// fire); components reach it through StartCoroutine, StopCoroutine, InvokeRepeating and
// CancelInvoke.
//
// Routines and repeating calls live in tables of slots with generations, so an id held after its
// routine ended reads as gone. Each component keeps the ids of its own, so that ending it ends
// them without a search.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/core/routine.h"
#include "platform/core/wake_queue.h"

namespace platform {

class Component;

class Scheduler {
  public:
    Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // --- Timed routines -------------------------------------------------------------------------
    // Takes a routine that has run up to its first wait; one already finished, or whose owner is
    // not active, is destroyed at once (and the id is empty).
    RoutineId adopt_routine(Component& owner, Routine routine);
    // Ends it: its frame is destroyed now, or when it next suspends if it is the one running.
    void stop_routine(RoutineId id);

    // --- Repeating calls ------------------------------------------------------------------------
    // `fn` is called first at scaled time `due`, then every `interval` seconds (once when the
    // interval is 0). Returns its slot, 0 when the owner is not active.
    uint32_t add_invoke(Component& owner, std::function<void()> fn, double due, double interval);
    void cancel_invoke(uint32_t slot);

    // --- Each frame -----------------------------------------------------------------------------
    // Resumes the routines whose wait is over at scaled time `now`.
    void resume_routines(double now);
    // Makes the repeating calls whose time has come by `now`.
    void fire_invokes(double now);
    // The scene has been torn down: forgets every wait (its routines have ended with it).
    void clear();

    // --- Counts ---------------------------------------------------------------------------------
    size_t waiting_routines() const { return live_routines_; }
    // Entries the wake queues hold (of routines and of repeating calls), live or not: stopped
    // routines and cancelled calls give theirs up, so these follow what is live.
    size_t routine_wake_entries() const { return wakes_.size(); }
    size_t invoke_wake_entries() const { return invoke_wakes_.size(); }

  private:
    struct RoutineSlot {
        Routine::Handle handle;
        Component* owner = nullptr;
        uint32_t gen = 1;
        // Its place in the owner's list and its two flags in one word, for a slot of 24 bytes:
        // the table is read at every resume.
        uint32_t owner_pos : 30 = 0;
        uint32_t running : 1 = 0;
        uint32_t kill : 1 = 0;
    };
    struct Wake {
        double time;
        uint64_t seq;
        uint32_t slot, gen;
    };
    struct InvokeSlot {
        std::function<void()> fn;
        Component* owner = nullptr;
        double interval = 0;
        uint32_t gen = 1;
        uint32_t owner_pos = 0;  // its place in the owner's list
        bool live = false;
    };

    void schedule(uint32_t slot);
    void resume(uint32_t slot);
    void free_routine(uint32_t slot);
    void release_invoke(uint32_t slot, bool queued);
    void drop_stale_wakes();
    void drop_stale_invoke_wakes();

    std::vector<RoutineSlot> routine_slots_;
    std::vector<uint32_t> free_routines_;
    size_t live_routines_ = 0;
    size_t stale_wakes_ = 0;  // wake entries (about) of routines stopped meanwhile
    TimerWheel<Wake> wakes_;
    std::vector<Wake> routines_due_;
    std::vector<std::pair<uint32_t, uint32_t>> next_frame_, next_frame_swap_;
    std::vector<std::pair<uint32_t, uint32_t>> until_, until_swap_;
    uint64_t wake_seq_ = 0;  // one sequence for both queues: ties keep the order of the calls

    std::deque<InvokeSlot> invoke_slots_;
    uint32_t firing_invoke_ = 0;  // the slot whose call is running, 0 for none
    std::vector<Wake> invoke_later_;
    std::vector<uint32_t> free_invokes_;
    size_t live_invokes_ = 0;
    size_t stale_invoke_wakes_ = 0;
    TimerWheel<Wake> invoke_wakes_;
    std::vector<Wake> invokes_due_;
};

}  // namespace platform
