#include "platform/core/scheduler.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/block_pool.h"
#include "platform/core/object.h"

namespace platform {

namespace {
// A wait is over when scaled time has reached the wake time within this much.
constexpr double kWakeSlack = 1e-6;
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    return routine_pool().allocate(size);
}

void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
    routine_pool().release(p, size);
}

void Routine::promise_type::unhandled_exception() {
    std::fputs("a timed routine threw; game code throws nothing\n", stderr);
    std::abort();
}

Scheduler::Scheduler() {
    // Index 0 of each table is never used, so a zero id is always empty.
    routine_slots_.emplace_back();
    invoke_slots_.emplace_back();
}

void Scheduler::clear() {
    wakes_.clear();
    stale_wakes_ = 0;
    next_frame_.clear();
    until_.clear();
    invoke_wakes_.clear();
    stale_invoke_wakes_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Timed routines
// ---------------------------------------------------------------------------------------------

RoutineId Scheduler::adopt_routine(Component& owner, Routine routine) {
    Routine::Handle h = routine.release();
    if (!h) return {};
    if (h.done() || !owner.object_ || !owner.object_->activeInHierarchy()) {
        // Finished before its first wait, or its owner switched off meanwhile.
        h.destroy();
        return {};
    }
    uint32_t index;
    if (!free_routines_.empty()) {
        index = free_routines_.back();
        free_routines_.pop_back();
    } else {
        index = static_cast<uint32_t>(routine_slots_.size());
        routine_slots_.emplace_back();
    }
    RoutineSlot& s = routine_slots_[index];
    s.handle = h;
    s.owner = &owner;
    s.running = false;
    s.kill = false;
    RoutineId id{index, s.gen};
    s.owner_pos = static_cast<uint32_t>(owner.routines_.size());
    owner.routines_.push_back(id);
    ++live_routines_;
    schedule(index);
    return id;
}

void Scheduler::schedule(uint32_t index) {
    RoutineSlot& s = routine_slots_[index];
    RoutineWait& w = s.handle.promise().wait;
    switch (w.kind) {
        case RoutineWait::Kind::Seconds:
            wakes_.push({w.wake_time, wake_seq_++, index, s.gen});
            break;
        case RoutineWait::Kind::Until:
            until_.push_back({index, s.gen});
            break;
        case RoutineWait::Kind::NextFrame:
        case RoutineWait::Kind::None:
            next_frame_.push_back({index, s.gen});
            break;
    }
}

void Scheduler::resume(uint32_t index) {
    RoutineSlot& s = routine_slots_[index];
    s.running = true;
    s.handle.resume();
    RoutineSlot& after = routine_slots_[index];  // the table may have grown
    after.running = false;
    if (after.kill || after.handle.done()) {
        free_routine(index);
    } else {
        schedule(index);
    }
}

void Scheduler::free_routine(uint32_t index) {
    RoutineSlot& s = routine_slots_[index];
    Routine::Handle h = s.handle;
    Component* owner = s.owner;
    RoutineId id{index, s.gen};
    s.handle = {};
    s.owner = nullptr;
    s.kill = false;
    ++s.gen;
    free_routines_.push_back(index);
    --live_routines_;
    if (owner) {
        // Its place is known (StopAllCoroutines has taken the list away already).
        auto& v = owner->routines_;
        uint32_t pos = s.owner_pos;
        if (pos < v.size() && v[pos] == id) {
            v[pos] = v.back();
            routine_slots_[v[pos].index].owner_pos = pos;
            v.pop_back();
        }
    }
    if (h) h.destroy();
}

void Scheduler::drop_stale_wakes() {
    wakes_.remove_if([this](const Wake& w) {
        const RoutineSlot& s = routine_slots_[w.slot];
        return s.gen != w.gen || !s.handle;
    });
    stale_wakes_ = 0;
}

void Scheduler::stop_routine(RoutineId id) {
    if (id.index == 0 || id.index >= routine_slots_.size()) return;
    RoutineSlot& s = routine_slots_[id.index];
    if (s.gen != id.gen || !s.handle) return;
    if (s.running) {
        s.kill = true;  // destroyed when it next suspends
        return;
    }
    // A timed wait leaves its entry in the wake queue; once such entries outnumber the live
    // routines, they are swept out (each sweep is paid for by the stops before it).
    if (s.handle.promise().wait.kind == RoutineWait::Kind::Seconds) ++stale_wakes_;
    free_routine(id.index);
    if (stale_wakes_ > live_routines_) drop_stale_wakes();
}

void Scheduler::resume_routines(double now) {
    // What is due is taken out first: waits that begin while these resume are over on a later
    // frame at the earliest.
    routines_due_.clear();
    wakes_.drain(now + kWakeSlack, routines_due_);
    for (const Wake& w : routines_due_)
        if (routine_slots_[w.slot].gen == w.gen && routine_slots_[w.slot].handle) resume(w.slot);

    next_frame_swap_.clear();
    std::swap(next_frame_, next_frame_swap_);
    for (auto [slot, gen] : next_frame_swap_)
        if (routine_slots_[slot].gen == gen && routine_slots_[slot].handle) resume(slot);

    until_swap_.clear();
    std::swap(until_, until_swap_);
    for (auto [slot, gen] : until_swap_) {
        RoutineSlot& s = routine_slots_[slot];
        if (s.gen != gen || !s.handle) continue;
        auto& ready = s.handle.promise().wait.ready;
        if (ready && ready()) {
            resume(slot);
        } else {
            until_.push_back({slot, gen});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Repeating calls
// ---------------------------------------------------------------------------------------------

uint32_t Scheduler::add_invoke(Component& owner, std::function<void()> fn, double due,
                               double interval) {
    if (!owner.object_ || !owner.object_->activeInHierarchy()) return 0;
    uint32_t index;
    if (!free_invokes_.empty()) {
        index = free_invokes_.back();
        free_invokes_.pop_back();
    } else {
        index = static_cast<uint32_t>(invoke_slots_.size());
        invoke_slots_.emplace_back();
    }
    InvokeSlot& s = invoke_slots_[index];
    s.fn = std::move(fn);
    s.owner = &owner;
    s.interval = interval;
    s.live = true;
    s.owner_pos = static_cast<uint32_t>(owner.invokes_.size());
    owner.invokes_.push_back(index);
    ++live_invokes_;
    invoke_wakes_.push({due, wake_seq_++, index, s.gen});
    return index;
}

void Scheduler::cancel_invoke(uint32_t index) {
    release_invoke(index, true);
}

// `queued`: its next call is still in the wake queue (not when it has just been made).
void Scheduler::release_invoke(uint32_t index, bool queued) {
    if (index == 0 || index >= invoke_slots_.size()) return;
    InvokeSlot& s = invoke_slots_[index];
    if (!s.live) return;
    if (s.owner) {
        // Its place is known (CancelInvoke has taken the list away already).
        auto& v = s.owner->invokes_;
        uint32_t pos = s.owner_pos;
        if (pos < v.size() && v[pos] == index) {
            v[pos] = v.back();
            invoke_slots_[v[pos]].owner_pos = pos;
            v.pop_back();
        }
    }
    s.live = false;
    s.owner = nullptr;
    ++s.gen;
    --live_invokes_;
    if (queued && index != firing_invoke_) ++stale_invoke_wakes_;
    // The call being made right now owns its function until it returns (fire_invokes frees it).
    if (index != firing_invoke_) {
        s.fn = nullptr;
        free_invokes_.push_back(index);
    }
    if (stale_invoke_wakes_ > live_invokes_) drop_stale_invoke_wakes();
}

void Scheduler::drop_stale_invoke_wakes() {
    invoke_wakes_.remove_if([this](const Wake& w) {
        const InvokeSlot& s = invoke_slots_[w.slot];
        return s.gen != w.gen || !s.live;
    });
    stale_invoke_wakes_ = 0;
}

void Scheduler::fire_invokes(double now) {
    // What is due is taken out first; calls scheduled while these run wait for the next frame.
    invokes_due_.clear();
    invoke_wakes_.drain(now + kWakeSlack, invokes_due_);
    invoke_later_.clear();
    for (const Wake& w : invokes_due_) {
        InvokeSlot& s = invoke_slots_[w.slot];  // a deque: stays put while the call adds more
        if (s.gen != w.gen || !s.live) continue;
        firing_invoke_ = w.slot;
        s.fn();
        firing_invoke_ = 0;
        if (s.gen != w.gen) {  // it cancelled itself (or its owner ended) during the call
            s.fn = nullptr;
            free_invokes_.push_back(w.slot);
            continue;
        }
        if (s.interval > 0) {
            invoke_later_.push_back({w.time + s.interval, wake_seq_++, w.slot, w.gen});
        } else {
            release_invoke(w.slot, false);
        }
    }
    for (const Wake& w : invoke_later_)
        invoke_wakes_.push(w);
}

}  // namespace platform
