#pragma once
// LevelSelection: one button per level; those above the highest unlocked level are locked. A
// tap stores the level and, a second later, goes to the loading scene (with an interstitial
// before the even-numbered levels).

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"
#include "platform/services/audio.h"
#include "platform/ui/ui.h"

namespace game {

class LevelSelection : public platform::Component {
  public:
    // One button per level, element 0 for level 1; each has a "lock" child with an image.
    std::vector<platform::Ref<platform::Button>> levels;
    std::string lockSprite;  // the shared lock picture
    bool multipleLocks = false;
    std::vector<std::string> multipleLockSprite;  // per-level lock pictures, indexed like levels
    std::string BtnClickClip;                     // carried by the screen; no button plays it
    platform::Ref<platform::AudioSource> srcBtnClick;  // added to this object on start

    template <class V>
    void fields(V& v) {
        v("levels", levels);
        v("lockSprite", lockSprite);
        v("multipleLocks", multipleLocks);
        v("multipleLockSprite", multipleLockSprite);
        v("BtnClickClip", BtnClickClip);
    }

    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;
    void btn_back();
    // `levelNum` is 1-based, like the stored level.
    void btnSelectLevel(int levelNum);

  private:
    platform::Routine LoadLoading();
};

}  // namespace game
