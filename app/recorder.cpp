/*
 * Collects a played session frame by frame and turns it into scenario JSON. Frame converts the
 * input to steps and closes with a frames step, while the observer set by Watch adds finished
 * transfers under the current frame number; both write to one shared State. ToJson copies that
 * State without changing it, so a session can be saved while it is still going on.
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
    std::map<std::string, float, std::less<>> axes;  // the last value written for each axis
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
    // The observer holds a weak pointer, so the service can outlive the recorder without keeping
    // its State alive or touching freed memory.
    std::weak_ptr<State> weak = state_;
    http.set_finish_observer([weak](size_t transfer, const std::string& url) {
        std::shared_ptr<State> s = weak.lock();
        if (!s) return;
        // Handed over inside the frame being played: the one Frame was last called for.
        s->downloads.push_back({{"frame", s->frames}, {"transfer", transfer}, {"url", url}});
    });
}

void SessionRecorder::Frame(double dt, const FrameInput& input) {
    State& s = *state_;
    ++s.frames;
    const size_t before = s.steps.size();
    for (const std::string& key : input.keys)
        s.steps.push_back({{"key", key}});
    for (auto [name, value] : input.axes) {
        if (!std::isfinite(value)) value = 0;  // JSON holds no NaN; the input service reads 0
        auto it = s.axes.find(name);
        // An axis not written yet counts as 0, so a first value of 0 makes no step.
        const float last = it == s.axes.end() ? 0.0f : it->second;
        if (value == last) continue;
        s.axes.insert_or_assign(name, value);
        s.steps.push_back({{"axis", name}, {"value", value}});
    }
    for (const platform::Vector2& p : input.taps)
        if (std::isfinite(p.x) && std::isfinite(p.y)) s.steps.push_back({{"tap", {p.x, p.y}}});
    if (!std::isfinite(dt) || dt < 0) dt = 0;
    const bool quiet = s.steps.size() == before;
    // Frame ends on a frames step, so back() is one whenever extend is set. Three quiet frames at
    // 0.02 become one step with "frames" 3; a key in the fourth adds a key step and starts a new
    // frames step at 1.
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
    // Closing flushes the buffer, so a full disk shows up in the check that follows.
    file.close();
    if (!file) return path + ": cannot be written";
    return {};
}

}  // namespace app
