#pragma once
// PrivacyPolicyController: the consent panel. It stays up until the player has accepted once
// ("PolicyAgreed" = 1 in the preference store, read and written directly), and accepting
// records consent with the ad service.

#include "platform/core/object.h"

namespace game {

class PrivacyPolicyController : public platform::Component {
  public:
    // The preference key of the player's acceptance; 1 means accepted, absent reads as 0.
    static constexpr const char* kPolicyAgreedKey = "PolicyAgreed";

    void Start() override;
    // The accept button.
    void OnClickContinueButton();
    // Tells the ad service that the user consents.
    void setConsent();
    // The privacy-policy link; the panel stays open.
    void OnClickPrivayButton();

  private:
    // The setting that holds the privacy-policy page's URL.
    static constexpr const char* PrivacyPolicyLink = "urls.privacy";
};

}  // namespace game
