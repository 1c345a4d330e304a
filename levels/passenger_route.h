#pragma once
// The bus route of level 2: three stops and the end of the route. At a stop the bus is held and
// the waiting passengers walk to it; the first passenger to reach the stop's volume ends the
// boarding for all of them. The next stop comes on, and the beacon moves to it, as soon as the
// bus arrives. At the end of the route the bus is held and, two seconds later, the level is
// complete.

#include "levels/level_script.h"

namespace game {

// The first stop: the only one with fades.
class stpickuppoint final : public LevelScript {
  public:
    script::ObjectRef frstpsssnger;  // the passenger, tagged "officer"
    script::ObjectRef bus;
    script::ObjectRef camera;     // cutscene camera showing the stop
    script::ObjectRef vehcamera;  // vehicle camera object
    script::ObjectRef light;      // objective beacon
    script::ObjectRef thiscube;   // carries this stop's minimap marker
    script::ObjectRef secndcube;  // the second stop

    template <class V>
    void fields(V& v) {
        v("frstpsssnger", frstpsssnger);
        v("bus", bus);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("light", light);
        v("thiscube", thiscube);
        v("secndcube", secndcube);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs BusArrives();
    script::Needs Boarded();
};

// The second stop: two passengers, no fade.
class secondpessenger final : public LevelScript {
  public:
    script::ObjectRef frstpsssnger;  // first passenger
    script::ObjectRef second;        // second passenger
    script::ObjectRef bus;
    script::ObjectRef camera;
    script::ObjectRef vehcamera;
    script::ObjectRef light;
    script::ObjectRef thiscube;
    script::ObjectRef thrdcube;  // the third stop

    template <class V>
    void fields(V& v) {
        v("frstpsssnger", frstpsssnger);
        v("second", second);
        v("bus", bus);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("light", light);
        v("thiscube", thiscube);
        v("thrdcube", thrdcube);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs BusArrives();
    script::Needs Boarded();
};

// The third stop: one passenger, no fade.
class thrdpassengerpickup final : public LevelScript {
  public:
    script::ObjectRef frstpsssnger;
    script::ObjectRef bus;
    script::ObjectRef camera;
    script::ObjectRef vehcamera;
    script::ObjectRef light;
    script::ObjectRef thiscube;
    script::ObjectRef gameendcube;  // the end of the route

    template <class V>
    void fields(V& v) {
        v("frstpsssnger", frstpsssnger);
        v("bus", bus);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("light", light);
        v("thiscube", thiscube);
        v("gameendcube", gameendcube);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs BusArrives();
    script::Needs Boarded();
};

// The end of the route: the goal of level 2. It never switches itself off.
class levelsecndend final : public LevelScript {
  public:
    script::ObjectRef bus;
    script::ObjectRef camera;     // cutscene camera showing the end of the route
    script::ObjectRef vehcamera;  // vehicle camera object
    script::ObjectRef thiscube;   // carries the end's minimap marker

    template <class V>
    void fields(V& v) {
        v("bus", bus);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("thiscube", thiscube);
    }

    void OnTriggerEnter(platform::Collider& other) override;
    // Two seconds after the arrival: the level is complete.
    platform::Routine end();

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs BusArrives();
    script::Needs Completed();
};

}  // namespace game
