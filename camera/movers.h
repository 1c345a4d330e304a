#pragma once
// Small motions the scene's author places on objects: spinning wheels, scrolling textures and a
// marker flag.

#include "platform/core/object.h"
#include "platform/render/render.h"

namespace game {

// Spins its object about its own axes by a fixed angle per frame (so the rate follows the frame
// rate, not the clock).
class WheelMover : public platform::Component {
  public:
    float turnSpeed = 10;  // degrees per frame
    bool X = false;        // about the object's own x axis
    bool Y = false;
    bool Z = false;
    float direction = 1;  // factor on turnSpeed; -1 reverses

    template <class V>
    void fields(V& v) {
        v("turnSpeed", turnSpeed);
        v("X", X);
        v("Y", Y);
        v("Z", Z);
        v("direction", direction);
    }

    void Update() override;
};

// Scrolls the main texture of its renderer's own material copy with the game time, so other
// objects sharing the material stay still.
class UvScroll : public platform::Component {
  public:
    float scrollSpeed_u = 0.5f;  // texture units per second along u
    float scrollSpeed_v = 0.5f;
    platform::Ref<platform::Renderer> rend;  // fetched on start

    template <class V>
    void fields(V& v) {
        v("scrollSpeed_u", scrollSpeed_u);
        v("scrollSpeed_v", scrollSpeed_v);
    }

    void Start() override;
    void Update() override;
};

// A marker; nothing reads the flag.
class Ponit : public platform::Component {
  public:
    bool Assigned = false;

    template <class V>
    void fields(V& v) {
        v("Assigned", Assigned);
    }

    void Start() override { Assigned = false; }
};

}  // namespace game
