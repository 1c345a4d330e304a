#pragma once
// A played session written down as a scenario, so that `patrol run FILE` replays it headless and
// ends with the same debug log: a player's bug report becomes a file anyone can replay.
//
//     SessionRecorder rec("MainMenu", /*fresh=*/true);
//     rec.Watch(engine.http());            // before the scene starts any download
//     engine.load_scene_now("MainMenu");
//     each frame: feed the input service, then rec.Frame(dt, engine.input().pending());
//                 engine.frame(dt);
//     rec.Save("session.json");
//
// The file holds "scene", "fresh", the "settings" and "prefs" it was given, and "steps": what the
// devices did, as the input service was given it ("key" steps with "down" or "up", "pointer"
// steps with "at" or "up", "tap", "gamepad" and "scroll" steps; never an axis value the game
// works out from them), and {"frames": N, "dt": D} steps that merge runs of frames of equal dt
// with no input between them. Each frame's input steps come just before that frame. Downloads
// finish in real time, so the recorder notes the frame in which the game was handed each transfer,
// in a top-level "downloads" list: [{"frame": F, "transfer": T, "url": U}] (F counts the session's
// frames from 1, T numbers the transfers in the order the game asked for them, from 0); the replay
// holds each finished transfer back, or waits for it, and hands it over in that same frame.
//
// No dependency on a window library: the window translates its events into input events.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/scenario.h"
#include "platform/math/math.h"
#include "platform/services/input.h"

namespace platform {
class Http;
}

namespace app {

class SessionRecorder {
  public:
    // `scene` is the scene the session starts in; `fresh` whether it started on empty progress
    // (a session on an existing data folder replays only with a copy of that folder, given by
    // `patrol run --data-dir`).
    SessionRecorder(std::string scene, bool fresh);
    ~SessionRecorder();
    SessionRecorder(const SessionRecorder&) = delete;
    SessionRecorder& operator=(const SessionRecorder&) = delete;

    // Settings the replay must run with (a feed server, the platform...), as "key" -> value.
    void set_settings(std::map<std::string, std::string> settings);
    // Preference keys the session put in the store before it began (a window started straight
    // in a level sets "level" and "levelUnlock").
    void set_prefs(std::map<std::string, int> prefs);
    // Notes when each transfer of `http` is handed to the game. The recorder may go first: the
    // service then notes nothing more.
    void Watch(platform::Http& http);

    // Called once per frame, before the engine plays it, with the events queued for it.
    void Frame(double dt, const std::vector<platform::InputEvent>& events);
    // Frames recorded so far.
    long frames() const;

    // The session as a scenario.
    Json ToJson() const;
    // Writes it; returns an error text, or empty.
    std::string Save(const std::string& path) const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace app
