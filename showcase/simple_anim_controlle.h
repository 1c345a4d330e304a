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

    // The button rectangles on a screen of `width` x `height` pixels (in 64 bits: the sizes
    // come from the settings).
    static platform::Rect PreviousButtonRect(int width, int height) {
        return {static_cast<float>(int64_t{width} / 2 - 50),
                static_cast<float>(int64_t{height} - 100), 50, 50};
    }
    static platform::Rect NextButtonRect(int width, int height) {
        return {static_cast<float>(width / 2), static_cast<float>(int64_t{height} - 100), 50, 50};
    }

    void Start() override;
    void Update() override;
    void OnGUI() override;
    void Lint(std::vector<std::string>& problems) const override;

  private:
    // The current model is parented to the controller.
    bool HoldsModel() const;
};

}  // namespace game
