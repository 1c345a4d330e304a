#pragma once
// The two officer pickup points. The police car arrives ("Player"): it is held, the screen
// darkens and, a second later, a fixed camera shows the officer walking to the car. The officer
// arrives ("officer"): the car is released, the marker removed, and after a short wait the
// officer has boarded: the next objective is switched on and marked, and the point switches off.
// The two differ only in that wait and in the name of the next objective's field.

#include "levels/level_script.h"

namespace game {

class OfficerPickup : public LevelScript {
  public:
    script::ObjectRef policecar;  // the police car (vehicle)
    script::ObjectRef camera;     // cutscene camera showing the officer
    script::ObjectRef vehcamera;  // vehicle camera object
    script::ObjectRef officer;    // the officer, tagged "officer"
    script::ObjectRef light;      // objective beacon

    void OnTriggerEnter(platform::Collider& other) override;
    // After the car's arrival: the officer is shown walking.
    platform::Routine oficer();
    // After the officer's arrival: he has boarded.
    platform::Routine plyer();

  protected:
    OfficerPickup() = default;
    OfficerPickup(const OfficerPickup&) = default;

    void DescribeNeeds(std::vector<script::Needs>& steps) override;

  private:
    // The next objective and its field name; how long boarding takes after the arrival.
    virtual const script::ObjectRef& next() const = 0;
    virtual const char* next_field() const = 0;
    virtual float boarding_wait() const = 0;

    script::Needs PlayerArrives();
    script::Needs OfficerArrives();
    script::Needs OfficerShown();
    script::Needs Boarded();
};

class officer1pickup final : public OfficerPickup {
  public:
    script::ObjectRef secndplayer;  // next objective

    template <class V>
    void fields(V& v) {
        v("policecar", policecar);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("officer", officer);
        v("light", light);
        v("secndplayer", secndplayer);
    }

  private:
    const script::ObjectRef& next() const override { return secndplayer; }
    const char* next_field() const override { return "secndplayer"; }
    float boarding_wait() const override { return 0.1f; }
};

class cer2ndpickup final : public OfficerPickup {
  public:
    script::ObjectRef endgame;  // next objective

    template <class V>
    void fields(V& v) {
        v("policecar", policecar);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("officer", officer);
        v("light", light);
        v("endgame", endgame);
    }

  private:
    const script::ObjectRef& next() const override { return endgame; }
    const char* next_field() const override { return "endgame"; }
    float boarding_wait() const override { return 1.0f; }
};

}  // namespace game
