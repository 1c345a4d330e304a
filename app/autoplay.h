#pragma once
// patrol play: the game plays itself from the first scene, through the real scenes and buttons,
// and ends with a summary.
//
// The front end's steps (assets/autoplay/front_end.json) take it from the splash into the first
// level; each level's steps (assets/autoplay/level<N>.json) play that level from its briefing
// the way a player would (driving, walking, the tutorial's controls, the briefing's close
// button) until the level's own scripts report it complete. Levels 1 to 9 are left through the
// completion panel's next button.

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace app {

class GameApp;

struct LevelResult {
    int level = 0;
    // "completed", "lost", or "unfinished" (its steps failed before either report).
    std::string ending;
    double game_seconds = 0;  // scaled game time from the level's start to its end
};

struct AutoplayResult {
    std::vector<LevelResult> levels;
    int level_unlock = 0;  // LevelUnlock at the end
    bool front_end_ok = true;
    // 0 when every level played was completed.
    int exit_status() const;
};

// What `patrol play` prints while it plays. Every line is prefixed with the scaled game time.
enum class PlayOutput {
    Flow,     // the flow lines of the log (IsFlowLine) and each autoplay file's result
    FullLog,  // every debug-log line, and each autoplay file's result
    Quiet,    // only what went wrong: a failed autoplay file's result, the autoplay's complaints
};

// A line of the debug log that tells how the game goes: "level N", "Level Complete",
// "Level Complete Fun", "Game Over Fun".
bool IsFlowLine(std::string_view text);

// `level` 0 plays the whole game (front end, then levels 1-10); 1-10 plays one level, started
// straight in the gameplay scene with that level selected and unlocked. What it prints goes to
// `out` (see PlayOutput). `after_frame`, when set, is called after every frame (a window draws
// there).
AutoplayResult RunAutoplay(GameApp& game, int level, std::ostream& out,
                           PlayOutput output = PlayOutput::FullLog,
                           const std::function<void()>& after_frame = {});

// What `patrol play` ends with: "summary:", one line a level played ("  level 3: completed,
// 41.20 s of game time"), then one that counts them ("All 10 levels completed", "1 level played,
// 1 completed") with the frames, the game time and "highest unlocked: N".
std::string Summary(const AutoplayResult& result, long long frames, double game_time);

// RunAutoplay, then the summary on `out`. Returns the exit status.
int Autoplay(GameApp& game, int level, std::ostream& out, PlayOutput output = PlayOutput::Flow,
             const std::function<void()>& after_frame = {});

}  // namespace app
