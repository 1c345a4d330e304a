#pragma once
// The character showcase: one model of a list shown at a time, stepped through with two on-screen
// buttons, handed to a drivable third-person controller, followed by a camera anchor, with its
// name and mesh statistics printed at the top of the screen.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"
#include "platform/world/animation.h"

namespace game {

class SimpleAnimControlle : public platform::Component {
  public:
    platform::Ref<platform::GameObject> activeObject;        // the model now shown
    platform::Ref<platform::GameObject> activeObjectParent;  // its parent before the hand-over
    platform::Ref<platform::Animator> anim;                  // the model's own animator
    platform::Vector3 startPosition;                         // world pose when selected
    platform::Quaternion startRotation;
    std::vector<platform::Ref<platform::GameObject>> targets;  // the models, in browsing order
    int32_t currentTargetIdx = 0;
    platform::Ref<platform::GameObject> cameraAnchor;           // glides after the model
    platform::Ref<platform::GameObject> thirdPersonController;  // drivable, with its own animator
    int32_t totalTriangles = 0;  // triangle indices of the counted meshes
    int32_t lodCount = 0;
    int32_t meshCount = 0;
    int32_t framesLeftUntillInitialized = 1;

    template <class V>
    void fields(V& v) {
        v("targets", targets);
        v("currentTargetIdx", currentTargetIdx);
        v("cameraAnchor", cameraAnchor);
        v("thirdPersonController", thirdPersonController);
    }

    // False for an empty list; otherwise clamps the index into the list.
    bool ValidateTargets();
    void UpdateTarget();
    void NextTarget();
    void PreviousTarget();
    void ControlTarget();
    void StopControllingTarget();
    void UpdateMeshInfo();

    // The button rectangles on a screen of `width` x `height` pixels, in canvas units of the
    // height over 720 pixels: 50 wide and high, either side of the middle, 100 above the bottom
    // of the safe area (at 1280x720, x 590 and 640, y 620).
    static platform::Rect PreviousButtonRect(int width, int height) {
        const float unit = static_cast<float>(height) / 720;
        return {static_cast<float>(width / 2) - 50 * unit, bottom_row(width, height), 50 * unit,
                50 * unit};
    }
    static platform::Rect NextButtonRect(int width, int height) {
        const float unit = static_cast<float>(height) / 720;
        return {static_cast<float>(width / 2), bottom_row(width, height), 50 * unit, 50 * unit};
    }

    void Start() override;
    // The top of the buttons' row.
    static float bottom_row(int width, int height);
    void Update() override;
    void OnGUI() override;
    void Lint(std::vector<std::string>& problems) const override;

  private:
    // The current model is parented to the controller.
    bool HoldsModel() const;
};

}  // namespace game
