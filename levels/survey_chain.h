#pragma once
// Level 9 on the motorbike: at each survey point the bike is stopped, the screen darkens and a
// fixed camera shows an officer walking to the market; his arrival there hands the bike back.
// The goal is an officer's arrival; it freezes game time.

#include "levels/level_script.h"

namespace game {

// The two survey points share their routine; the first also opens the second.
class SurveyPoint : public LevelScript {
  public:
    script::ObjectRef cam;            // cutscene camera, on while a survey runs
    script::ObjectRef policeofficer;  // the officer figure shown outside the surveys
    script::ObjectRef vehbike;        // the motorbike
    script::ObjectRef light;          // objective beacon
    script::ObjectRef officer2;       // the officer shown walking, tagged "officer"

    // Two seconds after the arrival: the walking officer takes over and the point switches off.
    platform::Routine a();

  protected:
    SurveyPoint() = default;
    SurveyPoint(const SurveyPoint&) = default;
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    // What the arrival touches besides the bike, the fader and the own marker.
    virtual void ArrivalNeeds(script::Needs& n) = 0;
    script::Needs BikeArrives();
    script::Needs SurveyShown();
};

class frstsurveylevel9 final : public SurveyPoint {
  public:
    script::ObjectRef secndpoint;  // the second survey point

    template <class V>
    void fields(V& v) {
        v("cam", cam);
        v("policeofficer", policeofficer);
        v("vehbike", vehbike);
        v("light", light);
        v("officer2", officer2);
        v("secndpoint", secndpoint);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void ArrivalNeeds(script::Needs& n) override;
};

class secndsurvey final : public SurveyPoint {
  public:
    template <class V>
    void fields(V& v) {
        v("cam", cam);
        v("policeofficer", policeofficer);
        v("vehbike", vehbike);
        v("light", light);
        v("officer2", officer2);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void ArrivalNeeds(script::Needs& n) override;
};

// The market's volume: the walking officer's arrival ends the survey. It never switches off.
class entermarket final : public LevelScript {
  public:
    script::ObjectRef cam;
    script::ObjectRef policeofficer;
    script::ObjectRef vehbike;
    script::ObjectRef officer2;

    template <class V>
    void fields(V& v) {
        v("cam", cam);
        v("policeofficer", policeofficer);
        v("vehbike", vehbike);
        v("officer2", officer2);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs OfficerArrives();
};

// Goal of level 9: an officer's arrival; game time freezes.
class endlevel9 final : public LevelScript {
  public:
    script::ObjectRef policeofficer;

    template <class V>
    void fields(V& v) {
        v("policeofficer", policeofficer);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs OfficerArrives();
};

}  // namespace game
