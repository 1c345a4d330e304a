#include "gameplay/time_manger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gameplay/game_manager.h"
#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/audio.h"
#include "platform/services/log.h"
#include "platform/ui/ui.h"

namespace game {

PATROL_COMPONENT(TimeManger, t) {}

void TimeManger::Start() {
    EndingTime = startingTime;
}

void TimeManger::Update() {
    if (stopped_) return;
    GameManager* gm = _GamePlay.get();
    // Won or lost by something else: the clock stands where it is and reports nothing.
    if (gm && gm->Decided()) {
        stopped_ = true;
        return;
    }
    platform::Engine& e = engine();
    EndingTime -= e.deltaTime();
    if (EndingTime <= 0) {
        // Time is up once: the failure, the audio pause and the scale that lets the failure flow
        // run are set here and not again, so a pause pressed afterwards holds.
        stopped_ = true;
        if (gm) {
            gm->GameOver();
        } else {
            platform::log("TimeManger: _GamePlay is not set; the failure goes nowhere");
        }
        e.audio().set_paused(true);
        e.set_timeScale(1.0f);
    }
    if (platform::Text* label = Counter.get()) label->text = Label(std::max(EndingTime, 0.0f));
}

void TimeManger::Lint(std::vector<std::string>& problems) const {
    if (!Counter) problems.push_back("Counter is not set");
    if (!_GamePlay) problems.push_back("_GamePlay is not set");
}

std::string TimeManger::Label(float seconds) {
    // nearbyint rounds in the default mode, to nearest with halves to even. A value just below
    // zero rounds to -0, which must read "0".
    double rounded = std::nearbyint(static_cast<double>(seconds));
    if (rounded == 0) rounded = 0;
    // In plain digits however large (never "1e+05"); a float's whole value fits in 40 digits.
    char digits[64];
    const int length = std::snprintf(digits, sizeof digits, "%.0f", rounded);
    std::string label = " ";  // appended, not `" " + string`: GCC 12 -O3 warns of a false overlap
    label.append(digits, static_cast<size_t>(length));
    return label;
}

}  // namespace game
