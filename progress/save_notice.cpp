#include "progress/save_notice.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/prefs.h"

namespace game {

PATROL_COMPONENT(SaveNotice, t) {}

void SaveNotice::Start() {
    Take();
}

void SaveNotice::Update() {
    platform::Storage& storage = engine().storage();
    if (!shown_) {
        if (storage.save_notice_waiting()) Take();
    } else if (storage.save_notice().empty()) {
        Take();  // saved again: nothing waits, so the label hides
    }
}

void SaveNotice::Take() {
    platform::Text* label = txtSaveNotice.get();
    if (!label) return;  // the notice stays with the storage for a label that is there
    const std::string notice = engine().storage().TakeSaveNotice();
    label->text = notice;
    shown_ = !notice.empty();
    label->gameObject().SetActive(shown_);
}

}  // namespace game
