#pragma once
// Places that react to the player: a barrier arm that swings as the player passes, a refuelling
// station where the player waits while a fuel gauge fills before the next objective opens, and a
// guard who salutes the passing car. `feulfiiling` and `ufffelll` carry scene data only.

#include "levels/level_script.h"

namespace platform {
class Animator;
class Image;
}  // namespace platform

namespace game {

// The barrier arm: each event turns it once, at once, by step time x 60 x Speed degrees.
class barrieropn final : public LevelScript {
  public:
    script::ObjectRef Barrier;  // the arm that turns
    float Speed = 0;            // about `Speed` degrees per event at 60 steps per second

    template <class V>
    void fields(V& v) {
        v("Barrier", Barrier);
        v("Speed", Speed);
    }

    void OnTriggerEnter(platform::Collider& other) override;
    void OnTriggerExit(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Turn(const char* step);
    // Turns the arm about its own `axis` by this step's angle.
    void TurnArm(platform::Vector3 axis);
};

// The refuelling station: stay with the vehicle a little over half a second and the gauge fills
// over ten more; any object leaving loses all progress.
class fuelfiiling final : public LevelScript {
  public:
    script::ObjectRef button;          // shown while the gauge fills
    script::ObjectRef vehcarr;         // the player's vehicle; the steps do not read it
    script::ObjectRef light;           // objective beacon, off when refuelling is done
    script::ObjectRef endgame;         // next objective, on when refuelling is done
    float a = 1;                       // time counter
    platform::Ref<platform::Image> A;  // the fuel gauge; its fill amount is the progress

    template <class V>
    void fields(V& v) {
        v("button", button);
        v("vehcarr", vehcarr);
        v("light", light);
        v("endgame", endgame);
        v("a", a);
        v("A", A);
    }

    void OnTriggerStay(platform::Collider& other) override;
    void OnTriggerExit(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Filling();
    script::Needs Reset();
};

// The saluting guard: "salute" on while a car or an officer passes.
class salutescript final : public LevelScript {
  public:
    platform::Ref<platform::Animator> anim;  // taken from the guard's own object on start

    template <class V>
    void fields(V& v) {
        v("anim", anim);
    }

    void Start() override;
    void OnTriggerEnter(platform::Collider& other) override;
    void OnTriggerExit(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Salute(const char* step);
    void SetSalute(const char* line, bool on);
};

// Scene data only.
class feulfiiling final : public platform::Component {};

class ufffelll final : public platform::Component {
  public:
    platform::Ref<platform::Image> fillbar;

    template <class V>
    void fields(V& v) {
        v("fillbar", fillbar);
    }
};

}  // namespace game
