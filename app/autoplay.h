#pragma once
// patrol play: the game plays itself from the first scene, through the real scenes and buttons,
// and ends with a summary.

#include <iosfwd>

namespace app {

class GameApp;

// `level` 0 plays the whole game; 1-10 plays one level. Returns the exit status.
int Autoplay(GameApp& game, int level, std::ostream& out);

}  // namespace app
