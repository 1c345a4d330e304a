#pragma once
// The openings, arrival points and goals of levels 1, 4, 5, 6, 7 and 8, and `levelcheck`, an
// opening that the scene places where it wants one. An opening holds the car until an officer
// reaches its volume; an arrival point stops the car and shows an officer on a cutscene camera; a
// goal reports success to the gameplay manager (some freeze game time right after).

#include "levels/level_script.h"

namespace game {

// --- Level 1 ---------------------------------------------------------------------------------

// Arrival point: the car is held and, after a fade, the officer is shown. Never switches off.
class endleveone final : public LevelScript {
  public:
    script::ObjectRef vehcam;  // vehicle camera object
    script::ObjectRef vehcar;  // the player's car
    script::ObjectRef mycam;   // cutscene camera
    script::ObjectRef oficr;   // the officer shown after the arrival, tagged "officer"
    script::ObjectRef a;       // carries the arrival point's minimap marker
    script::ObjectRef light;   // objective beacon

    template <class V>
    void fields(V& v) {
        v("vehcam", vehcam);
        v("vehcar", vehcar);
        v("mycam", mycam);
        v("oficr", oficr);
        v("a", a);
        v("light", light);
    }

    void OnTriggerEnter(platform::Collider& other) override;
    platform::Routine aa();

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs CarArrives();
    script::Needs OfficerShown();
};

// Goal of level 1: an officer's arrival.
class leveloneend final : public LevelScript {
  public:
    script::ObjectRef player;  // hidden when the officer arrives

    template <class V>
    void fields(V& v) {
        v("player", player);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs OfficerArrives();
};

// --- Level 4 ---------------------------------------------------------------------------------

// Opening: a cutscene camera until an officer reaches the volume. Never switches off, so a later
// officer arrival runs it again.
class level4start final : public LevelScript {
  public:
    script::ObjectRef policecar;
    script::ObjectRef camera;     // cutscene camera
    script::ObjectRef vehcamera;  // vehicle camera object
    script::ObjectRef officer;    // the officer of the opening, tagged "officer"

    template <class V>
    void fields(V& v) {
        v("policecar", policecar);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("officer", officer);
    }

    void Start() override;
    void OnTriggerEnter(platform::Collider& other) override;
    platform::Routine start();

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Opening();
    script::Needs OfficerArrives();
    script::Needs HandOver();
};

// Arrival point: the officer is shown; two seconds later, the cutscene camera.
class end1oflevel4 final : public LevelScript {
  public:
    script::ObjectRef policecar;
    script::ObjectRef camera;
    script::ObjectRef vehcamera;
    script::ObjectRef officer;  // shown after the arrival
    script::ObjectRef light;    // objective beacon

    template <class V>
    void fields(V& v) {
        v("policecar", policecar);
        v("camera", camera);
        v("vehcamera", vehcamera);
        v("officer", officer);
        v("light", light);
    }

    void OnTriggerEnter(platform::Collider& other) override;
    platform::Routine a();

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs CarArrives();
    script::Needs CameraOn();
};

// Goal of level 4: an officer's arrival.
class end2oflevel4 final : public LevelScript {
  public:
    script::ObjectRef a;  // hidden when the officer arrives

    template <class V>
    void fields(V& v) {
        v("a", a);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs OfficerArrives();
};

// --- Level 5 ---------------------------------------------------------------------------------

// Goal of level 5: the player's arrival; game time freezes.
class endlevel5 final : public LevelScript {
  public:
    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs PlayerArrives();
};

// --- Level 6 ---------------------------------------------------------------------------------

// Opening: officers and a prisoner walk to the held car.
class level6start final : public LevelScript {
  public:
    script::ObjectRef vehcam;
    script::ObjectRef vehcar;
    script::ObjectRef mycam;
    script::ObjectRef oficr1;
    script::ObjectRef officer2;
    script::ObjectRef prisoner1;

    template <class V>
    void fields(V& v) {
        v("vehcam", vehcam);
        v("vehcar", vehcar);
        v("mycam", mycam);
        v("oficr1", oficr1);
        v("officer2", officer2);
        v("prisoner1", prisoner1);
    }

    void Start() override;
    void OnTriggerEnter(platform::Collider& other) override;
    platform::Routine a();

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Opening();
    script::Needs OfficerArrives();
    script::Needs HandOver();
};

// Goal of level 6: the player's arrival; game time freezes.
class level6end final : public LevelScript {
  public:
    script::ObjectRef vehcar;  // kept for the scene; the steps do not read it
    script::ObjectRef light;   // objective beacon

    template <class V>
    void fields(V& v) {
        v("vehcar", vehcar);
        v("light", light);
    }

    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs PlayerArrives();
};

// --- Level 7 ---------------------------------------------------------------------------------

// Goal of level 7: the player stays a little over a second; any object leaving starts the count
// again.
class leve7end final : public LevelScript {
  public:
    float a = 1;  // time counter

    template <class V>
    void fields(V& v) {
        v("a", a);
    }

    void OnTriggerStay(platform::Collider& other) override;
    void OnTriggerExit(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Reached();
};

// --- Level 8 ---------------------------------------------------------------------------------

// Goal of level 8: the player leaving the volume.
class levelend8 final : public LevelScript {
  public:
    script::ObjectRef vehobj;  // the player's vehicle

    template <class V>
    void fields(V& v) {
        v("vehobj", vehobj);
    }

    void OnTriggerExit(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs PlayerLeaves();
};

// --- Opening with officers boarding ----------------------------------------------------------

class levelcheck final : public LevelScript {
  public:
    script::ObjectRef vehcam;
    script::ObjectRef vehcar;
    script::ObjectRef mycam;
    script::ObjectRef oficr;
    script::ObjectRef officer;

    template <class V>
    void fields(V& v) {
        v("vehcam", vehcam);
        v("vehcar", vehcar);
        v("mycam", mycam);
        v("oficr", oficr);
        v("officer", officer);
    }

    void Start() override;
    void OnTriggerEnter(platform::Collider& other) override;

  private:
    void DescribeNeeds(std::vector<script::Needs>& steps) override;
    script::Needs Opening();
    script::Needs OfficerArrives();
};

}  // namespace game
