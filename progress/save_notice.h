#pragma once
// SaveNotice: shows the store's notice ("progress will not be saved: FOLDER: REASON") on a label
// of the scene. A notice waiting at start is shown at once; one that appears later, when a save
// fails, is shown the frame after; a save that succeeds takes it down. Each appearance of the
// notice is shown once, by the first SaveNotice that takes it, so the scenes after keep their
// labels hidden until a save fails again.

#include "platform/core/object.h"
#include "platform/ui/ui.h"

namespace game {

class SaveNotice : public platform::Component {
  public:
    platform::Ref<platform::Text> txtSaveNotice;  // the label, hidden while there is no notice

    template <class V>
    void fields(V& v) {
        v("txtSaveNotice", txtSaveNotice);
    }

    void Start() override;
    void Update() override;

  private:
    // Takes a waiting notice and shows it, or hides the label.
    void Take();
    bool shown_ = false;
};

}  // namespace game
