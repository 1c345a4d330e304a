/*
 * Collects input events, frame lengths and finished downloads into a JSON scenario that can be
 * replayed. Frame turns the events queued for one frame into steps and closes them with a frames
 * step, while the observer set by Watch notes downloads under the frame number Frame last set.
 * Both write to one shared State, which ToJson reads and Save puts on disk. Frame has to be called
 * before the engine plays its frame, or downloads are noted one frame too early.
 */
#include "app/recorder.h"

#include <cmath>
#include <fstream>

#include "platform/services/http.h"

namespace app {

struct SessionRecorder::State {
    std::string scene;
    bool fresh = true;
    std::map<std::string, std::string> settings;
    std::map<std::string, int> prefs;
    Json steps = Json::array();
    Json downloads = Json::array();
    std::map<int, platform::Vector2> pointers;  // held pointers, where the steps left them
    long frames = 0;
    // Whether the last step is a frames step that the next frame of equal dt may extend.
    bool extend = false;
};

SessionRecorder::SessionRecorder(std::string scene, bool fresh)
    : state_(std::make_shared<State>()) {
    state_->scene = std::move(scene);
    state_->fresh = fresh;
}

SessionRecorder::~SessionRecorder() = default;

void SessionRecorder::set_settings(std::map<std::string, std::string> settings) {
    state_->settings = std::move(settings);
}

void SessionRecorder::set_prefs(std::map<std::string, int> prefs) {
    state_->prefs = std::move(prefs);
}

void SessionRecorder::Watch(platform::Http& http) {
    // The observer holds a weak pointer to the state, not the recorder itself: once the recorder
    // is destroyed the lock fails and the callback returns without touching freed memory.
    std::weak_ptr<State> weak = state_;
    http.set_finish_observer([weak](size_t transfer, const std::string& url) {
        std::shared_ptr<State> s = weak.lock();
        if (!s) return;
        // Handed over inside the frame being played: the one Frame was last called for.
        s->downloads.push_back({{"frame", s->frames}, {"transfer", transfer}, {"url", url}});
    });
}

namespace {
bool finite(platform::Vector2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
Json point(platform::Vector2 p) {
    return Json::array({p.x, p.y});
}
}  // namespace

void SessionRecorder::Frame(double dt, const std::vector<platform::InputEvent>& events) {
    using Kind = platform::InputEvent::Kind;
    State& s = *state_;
    ++s.frames;
    // Comparing with this count later tells whether the frame wrote any input; events that were
    // dropped leave the frame quiet.
    const size_t before = s.steps.size();
    for (const platform::InputEvent& ev : events) {
        if (ev.id < 0 || ev.id > platform::Input::kMaxPointer) continue;  // no pointer of ours
        const std::string key(platform::key_name(ev.key));
        switch (ev.kind) {
            case Kind::KeyDown:
                s.steps.push_back({{"key", key}, {"down", true}});
                break;
            case Kind::KeyUp:
                s.steps.push_back({{"key", key}, {"up", true}});
                break;
            case Kind::KeyPress:
                s.steps.push_back({{"key", key}});
                break;
            case Kind::PointerDown:
            case Kind::PointerMove: {
                // A move of a pointer that is not down changes nothing, and "at" would put it down.
                const bool held = s.pointers.count(ev.id) > 0;
                if (!finite(ev.position) || (ev.kind == Kind::PointerMove && !held)) break;
                // A held pointer that has not moved adds no step, which lets still frames merge.
                if (held && s.pointers[ev.id] == ev.position) break;
                s.pointers[ev.id] = ev.position;
                s.steps.push_back({{"pointer", ev.id}, {"at", point(ev.position)}});
                break;
            }
            case Kind::PointerUp: {
                auto it = s.pointers.find(ev.id);
                if (it == s.pointers.end()) break;
                // A pointer goes up where it last was: a last move first when it went up elsewhere.
                if (finite(ev.position) && !(it->second == ev.position))
                    s.steps.push_back({{"pointer", ev.id}, {"at", point(ev.position)}});
                s.steps.push_back({{"pointer", ev.id}, {"up", true}});
                s.pointers.erase(it);
                break;
            }
            case Kind::Tap:
                if (finite(ev.position)) s.steps.push_back({{"tap", point(ev.position)}});
                break;
            case Kind::Gamepad:
                // JSON has no text for infinity or NaN. A gamepad axis falls back to 0, while taps
                // and scrolls with such values are dropped.
                s.steps.push_back({{"gamepad", std::string(platform::gamepad_axis_name(ev.axis))},
                                   {"value", std::isfinite(ev.value) ? ev.value : 0.0f}});
                break;
            case Kind::Scroll:
                if (std::isfinite(ev.value)) s.steps.push_back({{"scroll", ev.value}});
                break;
        }
    }
    // The replay refuses a frames step whose dt is negative or not a number, so such a length is
    // written as 0.
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const bool quiet = s.steps.size() == before;
    // Each call leaves a frames step at the back, so a quiet call can raise its count. Two quiet
    // frames of 0.02 and then one with a key press give frames 2, the key step, frames 1.
    if (quiet && s.extend && s.steps.back()["dt"].get<double>() == dt) {
        Json& n = s.steps.back()["frames"];
        n = n.get<long>() + 1;
        return;
    }
    s.steps.push_back({{"frames", 1}, {"dt", dt}});
    s.extend = true;
}

long SessionRecorder::frames() const {
    return state_->frames;
}

Json SessionRecorder::ToJson() const {
    const State& s = *state_;
    Json out = {{"about", "A recorded session: replay it with patrol run."},
                {"scene", s.scene},
                {"fresh", s.fresh}};
    if (!s.settings.empty()) out["settings"] = s.settings;
    if (!s.prefs.empty()) out["prefs"] = s.prefs;
    if (!s.downloads.empty()) out["downloads"] = s.downloads;
    out["steps"] = s.steps;
    return out;
}

std::string SessionRecorder::Save(const std::string& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return path + ": cannot be written";
    file << ToJson().dump(1) << "\n";
    // Closing flushes the buffer, so a write that fails only at that point, as on a full disk, is
    // still caught by the check below.
    file.close();
    if (!file) return path + ": cannot be written";
    return {};
}

}  // namespace app
