/*
 * Drives one mission of a level, from set-up to the verdict handed to the scene's GameManager.
 * Start prepares what the selected mission needs: hidden controls, a countdown, a count of
 * soldiers or a delayed message. From then on, MissionDone calls and clock ticks move it forward;
 * the bomb mission instead runs a timed routine that ends by measuring the player's distance.
 * Every outcome goes through ReportSuccess or ReportFailure, and the clock stops itself once the
 * manager has decided. Missing scene objects are logged and their steps skipped.
 */
#include "gameplay/mission_ai.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "gameplay/game_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/scene_io/register.h"
#include "platform/ui/ui.h"

namespace game {

using platform::GameObject;
using platform::Ref;
using platform::Routine;

PATROL_COMPONENT(MissionAI, t) {
    t.handler("MissionDone", &MissionAI::MissionDone);
    t.routine("assignCarSpecial", &MissionAI::assignCarSpecial);
    t.routine("assignSniper", &MissionAI::assignSniper);
    t.routine("assignBomb", &MissionAI::assignBomb);
    t.routine("placingBomb", &MissionAI::placingBomb);
}

namespace {

// Both names are looked up in the running scene by placingBomb, so they must match the scene's
// object names exactly.
constexpr const char* kTimeBombName = "_Time_Bomb";
constexpr const char* kPlacingPointName = "_bombPlacingPosition";

void log_line(const std::string& text) {
    platform::log("MissionAI: " + text);
}

// A switch on a scene-set object; an empty field is a scene fault that must not stop the rest of
// the set-up, so it is named once and passed over.
void set_active(const Ref<GameObject>& obj, const char* field, bool on) {
    if (GameObject* o = obj.get()) {
        o->SetActive(on);
    } else {
        log_line(std::string(field) + " is not set");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up
// ---------------------------------------------------------------------------------------------

void MissionAI::Start() {
    switch (mission) {
        case Mission::Mission1:
            break;
        case Mission::Mission2:
            set_active(btnWeapon, "btnWeapon", false);
            ShowTimer();
            StartCountdown(30);
            StartCoroutine(assignCarSpecial());
            break;
        case Mission::Mission3:
            StartCoroutine(assignSniper());
            // The target is fixed here: soldiers that appear later do not raise it.
            enemiesToKill = CountSoldiers();
            set_active(moveJoystick, "moveJoystick", false);
            break;
        case Mission::Mission4:
            ShowTimer();
            StartCountdown(120);
            break;
        case Mission::Mission5:
            set_active(btnWeapon, "btnWeapon", false);
            StartCoroutine(assignBomb());
            break;
        case Mission::Mission6:
            StartCoroutine(assignSniper());
            enemiesToKill = CountSoldiers();
            break;
    }
}

void MissionAI::ShowTimer() {
    platform::Text* label = txtTimer.get();
    if (!label) return log_line("txtTimer is not set");
    // The label's parent is what gets switched on, so the whole timer group appears with it.
    if (platform::Transform* parent = label->transform().parent())
        parent->gameObject().SetActive(true);
}

// The first tick comes after 2 seconds and the rest one second apart, so a count of 30 reaches
// zero on the 30th tick, 2 + 29 = 31 seconds after this call.
void MissionAI::StartCountdown(int seconds) {
    timer = seconds;
    // Ends itself once the level has an outcome (see timeClock).
    InvokeRepeating([this] { timeClock(); }, 2.0f, 1.0f);
}

int MissionAI::CountSoldiers() const {
    return static_cast<int>(engine().FindGameObjectsWithTag("Soldier").size());
}

void MissionAI::Lint(std::vector<std::string>& problems) const {
    auto need = [&](bool set, const char* field) {
        if (!set) problems.push_back(std::string(field) + " is not set (the mission needs it)");
    };
    // Each case lists the scene fields that Start and the routines use for that mission; keep the
    // two in step when a mission gains a field.
    switch (mission) {
        case Mission::Mission1:
        case Mission::Mission6:
            break;
        case Mission::Mission2:
            need(static_cast<bool>(btnWeapon), "btnWeapon");
            need(static_cast<bool>(carSpecialCollider), "carSpecialCollider");
            need(static_cast<bool>(txtTimer), "txtTimer");
            break;
        case Mission::Mission3:
            need(static_cast<bool>(moveJoystick), "moveJoystick");
            break;
        case Mission::Mission4:
            need(static_cast<bool>(txtTimer), "txtTimer");
            break;
        case Mission::Mission5:
            need(static_cast<bool>(btnWeapon), "btnWeapon");
            need(static_cast<bool>(timeBomb), "timeBomb");
            need(static_cast<bool>(explosion), "explosion");
            need(static_cast<bool>(explosionObjects), "explosionObjects");
            need(static_cast<bool>(pnBlood), "pnBlood");
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// Progress and reports
// ---------------------------------------------------------------------------------------------

void MissionAI::timeClock() {
    // A level already won or lost keeps its clock where it stopped: no tick, no report.
    if (GameManager* gm = engine().FindObjectOfType<GameManager>(); gm && gm->Decided()) {
        // The countdown is the only repeating call started here, so cancelling everything ends
        // just the clock.
        CancelInvoke();
        return;
    }
    // Scene data may start the count anywhere: it stops at the bottom of the int range rather
    // than wrapping (signed overflow is undefined).
    if (timer > std::numeric_limits<int>::min()) timer -= 1;
    // The label never shows less than 0, even if the count started below it.
    if (platform::Text* label = txtTimer.get()) label->text = std::to_string(std::max(timer, 0));
    // The tick that takes the count from 1 to 0 shows "0" and reports the loss at once; a count
    // that starts at 0 or less loses on its first tick.
    if (timer <= 0) {
        ReportFailure();
        CancelInvoke();
    }
}

void MissionAI::MissionDone() {
    switch (mission) {
        case Mission::Mission1:
        case Mission::Mission4:
            ReportSuccess();
            break;
        case Mission::Mission2:
            ReportSuccess();
            platform::log("Mission DOne");
            break;
        case Mission::Mission3:
        case Mission::Mission6:
            // One call stands for one soldier: with 3 counted at the start, the third call reports
            // success. With none counted, the first call does.
            if (enemiesToKill > std::numeric_limits<int>::min()) enemiesToKill -= 1;
            if (enemiesToKill <= 0) {
                ReportSuccess();
                platform::log("Mission DOne");
            }
            break;
        case Mission::Mission5:
            // Success is not reported here; the routine gives the verdict about 19 seconds later.
            StartCoroutine(placingBomb());
            break;
    }
}

void MissionAI::ReportSuccess() {
    // Looked up at each report: the manager is whichever is first in the scene at that moment.
    if (GameManager* gm = engine().FindObjectOfType<GameManager>()) {
        gm->LevelComplete();
    } else if (!reportedNoManager_) {
        // The flag is shared with ReportFailure, so a missing manager is logged once whichever
        // outcome comes first.
        reportedNoManager_ = true;
        log_line("no GameManager in the scene; the outcome goes nowhere");
    }
}

void MissionAI::ReportFailure() {
    if (GameManager* gm = engine().FindObjectOfType<GameManager>()) {
        gm->GameOver();
    } else if (!reportedNoManager_) {
        reportedNoManager_ = true;
        log_line("no GameManager in the scene; the outcome goes nowhere");
    }
}

// ---------------------------------------------------------------------------------------------
// Timed routines
// ---------------------------------------------------------------------------------------------

Routine MissionAI::assignCarSpecial() {
    co_await platform::wait_seconds(0.5);
    platform::log("car special assigning");
    // The collider is resolved after the wait, so one that went away in the meantime takes the
    // logged branch.
    if (platform::Collider* c = carSpecialCollider.get()) {
        c->gameObject().SendMessage("Action", {}, /*require_receiver=*/false);
    } else {
        log_line("carSpecialCollider is not set");
    }
}

Routine MissionAI::assignSniper() {
    co_await platform::wait_seconds(0.5);
}

Routine MissionAI::assignBomb() {
    co_await platform::wait_seconds(0.5);
}

Routine MissionAI::placingBomb() {
    // MissionDone may arrive again while the sequence runs or after it; only the first call places
    // a bomb.
    if (once) co_return;
    once = true;
    platform::Engine& e = engine();

    // Each missing piece is named once and only the steps that need it are skipped; the
    // sequence keeps its timing either way.
    if (GameObject* old = e.Find(kTimeBombName)) {
        old->SetActive(false);
    } else {
        log_line(std::string("no active object named ") + kTimeBombName + "; nothing to hide");
    }

    // Held weakly: the placing point may go away during the waits.
    Ref<GameObject> point = e.Find(kPlacingPointName);
    // Lives in the routine's frame across the waits, as the lambda does that captures it by
    // reference, so the missing point is logged once for all three uses.
    bool point_reported = false;
    auto placing = [&]() -> GameObject* {
        GameObject* p = point.get();
        if (!p && !point_reported) {
            point_reported = true;
            log_line(std::string("no active object named ") + kPlacingPointName +
                     "; what needs the placing point is skipped");
        }
        return p;
    };

    Ref<GameObject> bomb;
    if (GameObject* p = placing()) {
        if (GameObject* tmpl = timeBomb.get()) {
            GameObject* copy =
                e.Instantiate(*tmpl, p->transform().position(), p->transform().rotation());
            // The copy gets a local scale of one, whatever scale the template has.
            copy->transform().set_localScale(platform::Vector3::one());
            // Kept as a weak reference because the raw pointer must not be relied on after the
            // 15-second wait.
            bomb = copy;
        } else {
            log_line("timeBomb is not set; no bomb is placed");
        }
    }

    co_await platform::wait_seconds(15);

    // {Blast}
    if (GameObject* b = bomb.get()) e.DestroyImmediate(b);
    // The point is resolved again after each wait; if it has gone, the explosion is skipped but
    // the objects below are still thrown.
    if (GameObject* p = placing()) {
        if (GameObject* tmpl = explosion.get()) {
            e.Instantiate(*tmpl, p->transform().position(), p->transform().rotation());
        } else {
            log_line("explosion is not set; no explosion is shown");
        }
    }
    if (GameObject* root = explosionObjects.get()) {
        HandToPhysics(*root);
    } else {
        log_line("explosionObjects is not set; nothing is thrown");
    }

    co_await platform::wait_seconds(4);

    // {Verdict}
    GameObject* p = placing();
    // Without the placing point there is no distance to measure, so the routine ends with neither
    // success nor failure.
    if (!p) co_return;
    // Looked up only now, so the verdict uses where the player stands 4 seconds after the blast,
    // not at the blast itself.
    GameObject* player = e.FindWithTag("Player");
    if (!player) {
        log_line("no active object tagged Player; no verdict");
        co_return;
    }
    float distance =
        platform::Vector3::Distance(player->transform().position(), p->transform().position());
    // The comparison is strict: a player exactly at the radius survives and wins.
    if (distance < kBlastRadius) {
        set_active(pnBlood, "pnBlood", true);
        ReportFailure();
    } else {
        ReportSuccess();
    }
}

void MissionAI::HandToPhysics(GameObject& root) {
    // Collected first: adding bodies must not change the walk.
    std::vector<GameObject*> objects{&root};
    // The list grows while it is walked, hence the index instead of iterators, which push_back
    // could invalidate. A root with children A and B, and C under A, gives root, A, B, C. An
    // inactive child is left out along with everything below it.
    for (size_t i = 0; i < objects.size(); ++i)
        for (platform::Transform* child : objects[i]->transform().children())
            if (child->gameObject().activeInHierarchy() && !child->gameObject().destroyed())
                objects.push_back(&child->gameObject());
    for (GameObject* o : objects) {
        // An object that already has a body keeps it; a second one would be meaningless.
        auto* body = o->GetComponent<platform::Rigidbody>();
        if (!body) body = o->AddComponent<platform::Rigidbody>();
        // Applies to bodies that were already there too, replacing their own drag.
        body->drag = 1.0f;
    }
}

}  // namespace game
