/*
 * Keeps the consent panel up or hides it by one stored flag. Accepting records the answer in two
 * places: the preference store, which Start reads, and the ad service.
 */
#include "frontend/privacy_policy_controller.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/ads.h"
#include "platform/services/app.h"
#include "platform/services/prefs.h"
#include "platform/services/settings.h"

namespace game {

PATROL_COMPONENT(PrivacyPolicyController, t) {
    t.handler("OnClickContinueButton", &PrivacyPolicyController::OnClickContinueButton);
    t.handler("setConsent", &PrivacyPolicyController::setConsent);
    t.handler("OnClickPrivayButton", &PrivacyPolicyController::OnClickPrivayButton);
}

void PrivacyPolicyController::Start() {
    // Hides on exactly 1; any other stored value leaves the panel as the scene has it.
    if (platform::prefs().GetInt(kPolicyAgreedKey, 0) == 1) gameObject().SetActive(false);
}

void PrivacyPolicyController::OnClickContinueButton() {
    // Not flushed here: the store's next flush (any progress save, or quitting) persists it.
    platform::prefs().SetInt(kPolicyAgreedKey, 1);
    setConsent();
    gameObject().SetActive(false);
}

void PrivacyPolicyController::setConsent() {
    // Also bound as a handler by itself; used that way it leaves the stored flag and the panel
    // unchanged.
    engine().ads().SetUserConsent(true);
}

void PrivacyPolicyController::OnClickPrivayButton() {
    engine().app().OpenURL(engine().settings().Get(PrivacyPolicyLink));
}

}  // namespace game
