#pragma once
// TimeManger: a countdown in scaled game time. It shows the seconds left and, once they are
// used up, reports failure to the gameplay manager.

#include <string>

#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace platform {
class Text;
}  // namespace platform

namespace game {

class GameManager;

class TimeManger : public platform::Component {
  public:
    float startingTime = 0;                 // the time limit, seconds
    float EndingTime = 0;                   // seconds left; stops where the outcome found it
    platform::Ref<platform::Text> Counter;  // shows the seconds left
    platform::Ref<GameManager> _GamePlay;   // receives the failure report

    template <class V>
    void fields(V& v) {
        v("startingTime", startingTime);
        v("EndingTime", EndingTime);
        v("Counter", Counter);
        v("_GamePlay", _GamePlay);
    }

    void Start() override;
    // Counts down until the level has an outcome. When the time is up it reports failure, turns
    // the audio pause on and sets the scale to 1, once; the label never reads below 0.
    void Update() override;
    void Lint(std::vector<std::string>& problems) const override;

    // The label for `seconds` left: a space, then the value rounded half to even, as an integer
    // in plain digits (" 60", " 100000"); infinities read " inf" and " -inf".
    static std::string Label(float seconds);

  private:
    bool stopped_ = false;  // time ran out, or the level was decided otherwise
};

}  // namespace game
