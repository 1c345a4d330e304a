#pragma once
// Lint's checks of the retained-mode UI's layout, at the screen shapes the game ships for.

#include <string>
#include <vector>

#include "platform/core/engine.h"

namespace app {

struct ScreenShape {
    int width, height;
};
// 1280x720, 1920x1080 and a wide phone's 2340x1080.
inline constexpr ScreenShape kScreenShapes[] = {{1280, 720}, {1920, 1080}, {2340, 1080}};

// Every button of the running (or built) scene that can take taps, checked with its own panel
// shown, at each shape: it lies on the screen and inside the safe area, and no other button
// that takes taps lies over it; and every text fits its rectangle, shrunk at most to its
// smallest size. Appends one line per problem.
void CheckUiLayout(platform::Engine& engine, std::vector<std::string>& problems);

}  // namespace app
