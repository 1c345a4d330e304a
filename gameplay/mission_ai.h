#pragma once
// MissionAI: the scene's mission director. The scene picks one of six mission types; each sets up
// a countdown, an enemy count or a timed bomb, and the outcome goes to the first GameManager of
// the scene.

#include <array>
#include <span>

#include "platform/core/fields.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace platform {
class Collider;
class Text;
}  // namespace platform

namespace game {

enum class Mission {
    Mission1 = 0,
    Mission2 = 1,
    Mission3 = 2,
    Mission4 = 3,
    Mission5 = 4,
    Mission6 = 5
};

inline std::span<const platform::EnumName<Mission>> enum_names(Mission) {
    static constexpr std::array<platform::EnumName<Mission>, 6> kNames{{
        {Mission::Mission1, "Mission1"},
        {Mission::Mission2, "Mission2"},
        {Mission::Mission3, "Mission3"},
        {Mission::Mission4, "Mission4"},
        {Mission::Mission5, "Mission5"},
        {Mission::Mission6, "Mission6"},
    }};
    return kNames;
}

class MissionAI : public platform::Component {
  public:
    // --- Scene-set fields and state ----------------------------------------------------------
    Mission mission = Mission::Mission1;
    int enemiesToKill = 0;                                 // counted at start (Mission3, 6)
    platform::Ref<platform::GameObject> btnWeapon;         // hidden for Mission2 and Mission5
    platform::Ref<platform::Collider> carSpecialCollider;  // gets "Action" under Mission2
    platform::Ref<platform::Text> txtTimer;                // seconds left; parent shown if timed
    int timer = 0;                                         // seconds left of the countdown
    platform::Ref<platform::GameObject> moveJoystick;      // hidden for Mission3
    platform::Ref<platform::GameObject> timeBomb;          // template of the placed bomb
    platform::Ref<platform::GameObject> explosion;         // template of the explosion
    platform::Ref<platform::GameObject> explosionObjects;  // root handed to physics at the blast
    platform::Ref<platform::GameObject> pnBlood;  // shown when the blast catches the player
    bool once = false;                            // the bomb sequence has started

    template <class V>
    void fields(V& v) {
        v("mission", mission);
        v("enemiesToKill", enemiesToKill);
        v("btnWeapon", btnWeapon);
        v("carSpecialCollider", carSpecialCollider);
        v("txtTimer", txtTimer);
        v("timer", timer);
        v("moveJoystick", moveJoystick);
        v("timeBomb", timeBomb);
        v("explosion", explosion);
        v("explosionObjects", explosionObjects);
        v("pnBlood", pnBlood);
        v("once", once);
    }

    // The player is caught by the blast when nearer than this to the placing point.
    static constexpr float kBlastRadius = 8.0f;

    void Start() override;
    void Lint(std::vector<std::string>& problems) const override;

    // One unit of mission progress (the tutorial, scene buttons and trigger volumes call it).
    void MissionDone();
    // One countdown tick; only the repeating call set up on start calls it.
    void timeClock();

    // --- Timed routines ----------------------------------------------------------------------
    platform::Routine assignCarSpecial();
    platform::Routine assignSniper();
    platform::Routine assignBomb();
    platform::Routine placingBomb();

  private:
    void ShowTimer();
    void StartCountdown(int seconds);
    int CountSoldiers() const;
    void ReportSuccess();
    void ReportFailure();
    // The blast: every object under explosionObjects that is active gets a body with drag 1.
    void HandToPhysics(platform::GameObject& root);

    bool reportedNoManager_ = false;
};

}  // namespace game
