/*
 * Shows one model of a list at a time by hanging it under a shared controller object, and puts it
 * back when the choice moves on. Stepping runs StopControllingTarget, changes the index and calls
 * UpdateTarget, which records the model's parent and pose before ControlTarget alters them; that
 * record is what the next release restores. Update makes the first selection after a countdown and
 * eases the camera anchor towards the model. OnGUI offers the two step buttons and prints figures
 * gathered anew on each pass.
 */
#include "showcase/simple_anim_controlle.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/render/render.h"
#include "platform/scene_io/register.h"
#include "platform/services/log.h"
#include "platform/ui/layout.h"

using game::SimpleAnimControlle;

PATROL_COMPONENT(SimpleAnimControlle, t) {
    t.handler("NextTarget", &SimpleAnimControlle::NextTarget);
    t.handler("PreviousTarget", &SimpleAnimControlle::PreviousTarget);
}

namespace game {

void SimpleAnimControlle::Start() {
    if (!thirdPersonController) engine().log().write("Missing argument: thirdPersonController");
}

void SimpleAnimControlle::Update() {
    // Fires once, on the frame the count reaches 0: a start value of 2 selects on the second
    // Update. A start value of 0 or less never selects from here.
    if (framesLeftUntillInitialized > 0) {
        --framesLeftUntillInitialized;
        if (framesLeftUntillInitialized == 0) UpdateTarget();
    }
    platform::Engine& e = engine();
    if (platform::Animator* a = anim.get()) {
        a->SetFloat("speed", 0);
        a->SetInteger("randomint", e.RandomRange(0, 100));  // 0..99
    }
    platform::GameObject* anchor = cameraAnchor.get();
    platform::GameObject* model = activeObject.get();
    if (anchor && model) {
        platform::Transform& t = anchor->transform();
        // Covers a share of the remaining distance each frame, a tenth at 0.02 s (0.02 * 5), so
        // the anchor slows as it gets near.
        t.set_position(platform::Vector3::Lerp(t.position(), model->transform().position(),
                                               e.deltaTime() * 5));
    }
}

bool SimpleAnimControlle::ValidateTargets() {
    // Tested first because an empty list would make last -1. Otherwise the index is pulled into
    // range: with three targets, 7 becomes 2 and -4 becomes 0.
    if (targets.empty()) return false;
    const int32_t last = static_cast<int32_t>(targets.size()) - 1;
    if (currentTargetIdx < 0) currentTargetIdx = 0;
    if (currentTargetIdx > last) currentTargetIdx = last;
    return true;
}

void SimpleAnimControlle::UpdateTarget() {
    if (!ValidateTargets()) return;
    // A model still held (a handler ran before the first frame's selection, say) goes back to
    // its own parent and pose first, so what is recorded below is never the controller.
    if (HoldsModel()) StopControllingTarget();
    platform::GameObject* model = targets[static_cast<size_t>(currentTargetIdx)].get();
    if (!model) return;  // an empty entry of the list: nothing to show
    // From here to startRotation the model's own place is recorded; this has to happen before
    // ControlTarget moves it. A null activeObjectParent means the model stood at the scene's root.
    activeObject = model;
    platform::Transform* parent = model->transform().parent();
    activeObjectParent = parent ? &parent->gameObject() : nullptr;
    startPosition = model->transform().position();
    startRotation = model->transform().rotation();
    // anim still refers to the animator of the last selection here; its parameters are cleared
    // before the reference moves on.
    if (platform::Animator* previous = anim.get()) {
        previous->SetFloat("speed", 0);
        previous->SetInteger("randomint", 0);
    }
    anim = model->GetComponent<platform::Animator>();
    ControlTarget();
}

bool SimpleAnimControlle::HoldsModel() const {
    const platform::GameObject* model = activeObject.get();
    const platform::GameObject* controller = thirdPersonController.get();
    // Read from the hierarchy instead of a flag, so a model selected while no controller was set
    // does not count as held.
    return model && controller && model->transform().parent() == &controller->transform();
}

// The index steps in 64 bits: a scene may set it at either end of the int range.
void SimpleAnimControlle::NextTarget() {
    StopControllingTarget();
    // With three targets, index 2 gives 3 and wraps to 0. An empty list also gives 0, and
    // UpdateTarget then returns at once.
    const int64_t next = int64_t{currentTargetIdx} + 1;
    currentTargetIdx =
        next >= static_cast<int64_t>(targets.size()) ? 0 : static_cast<int32_t>(next);
    UpdateTarget();
}

void SimpleAnimControlle::PreviousTarget() {
    StopControllingTarget();
    // With three targets, index 0 gives -1 and wraps to 2. An index left beyond the end, say 9,
    // steps to 8 and is then clamped to 2 by ValidateTargets.
    const int64_t previous = int64_t{currentTargetIdx} - 1;
    currentTargetIdx =
        previous < 0 ? static_cast<int32_t>(targets.size()) - 1 : static_cast<int32_t>(previous);
    UpdateTarget();
}

void SimpleAnimControlle::ControlTarget() {
    platform::GameObject* controller = thirdPersonController.get();
    platform::GameObject* model = activeObject.get();
    if (!controller || !model) return;
    platform::Transform& c = controller->transform();
    // The controller goes to the model first; the model is then attached with a cleared local
    // pose, so it stays where it stood and follows the controller without an offset.
    c.set_position(model->transform().position());
    c.set_rotation(model->transform().rotation());
    model->transform().SetParent(&c);
    model->transform().set_localPosition({});
    model->transform().set_localRotation(platform::Quaternion::identity());
    platform::Animator* own = model->GetComponent<platform::Animator>();
    // The controller's animator takes the model's avatar, and the model's own animator is switched
    // off below, so that the two do not drive it together. If either is missing, the avatar stays
    // as it was.
    if (platform::Animator* driver = controller->GetComponent<platform::Animator>(); driver && own)
        driver->avatar = own->avatar;
    controller->SetActive(true);
    if (own) own->set_enabled(false);
}

void SimpleAnimControlle::StopControllingTarget() {
    platform::GameObject* model = activeObject.get();
    if (platform::GameObject* controller = thirdPersonController.get())
        controller->SetActive(false);
    if (!model) return;
    platform::GameObject* parent = activeObjectParent.get();
    // The parent comes first and the recorded world pose after it, so the final place does not
    // depend on what reattaching does to the pose. Calling this again for the same model only
    // repeats the result.
    model->transform().SetParent(parent ? &parent->transform() : nullptr);
    model->transform().set_position(startPosition);
    model->transform().set_rotation(startRotation);
    if (platform::Animator* own = model->GetComponent<platform::Animator>()) own->set_enabled(true);
}

void SimpleAnimControlle::UpdateMeshInfo() {
    totalTriangles = 0;
    meshCount = 0;
    platform::GameObject* model = activeObject.get();
    if (!model) return;
    const platform::LODGroup* lods = model->GetComponent<platform::LODGroup>();
    lodCount = lods ? lods->lodCount() : 1;
    // Summed in 64 bits and held inside the int range: the counts are scene data.
    int64_t indices = 0;
    for (platform::SkinnedMeshRenderer* r :
         model->GetComponentsInChildren<platform::SkinnedMeshRenderer>()) {
        // Only renderers visible at this moment count, so the figures can change from frame to
        // frame.
        if (!r->hasMesh() || !r->isVisible()) continue;
        indices += r->triangleIndexCount;
        meshCount += 1;
    }
    // Holds indices, not triangles: visible meshes with 3000 and 1500 indices give 4500, which
    // OnGUI divides by 3 to print 1500.
    totalTriangles = static_cast<int32_t>(std::clamp<int64_t>(
        indices, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

float SimpleAnimControlle::bottom_row(int width, int height) {
    // 100 canvas units above the safe area's bottom edge: y = 620 on a 720-pixel-high screen
    // without insets, 1240 on one of 1440.
    return platform::SafeArea(width, height).yMax() - 100 * static_cast<float>(height) / 720;
}

void SimpleAnimControlle::OnGUI() {
    platform::Gui& gui = engine().gui();
    const int W = gui.screen_width();
    const int H = gui.screen_height();
    if (!activeObject) return;
    if (gui.Button(PreviousButtonRect(W, H), "<<")) PreviousTarget();
    if (gui.Button(NextButtonRect(W, H), ">>")) NextTarget();
    // Read after the buttons, since either click may have selected another model during this pass.
    platform::GameObject* model = activeObject.get();
    if (!model) return;

    // The skin's shared label style: the change stays for every later label that uses it.
    // Its size in canvas units too (the height over 720 pixels).
    platform::GuiStyle& style = gui.label_style();
    style.alignment = platform::TextAnchor::MiddleCenter;
    style.textColor = platform::Color::black();
    style.fontSize = static_cast<int>(std::lround(20 * static_cast<float>(H) / 720));
    UpdateMeshInfo();

    // The lines run down from the top of the safe area, across its width.
    const platform::Rect safe = platform::SafeArea(W, H);
    const float gap = static_cast<float>(H) * 0.0125f;
    // One line's height, measured once before the bold style is set, serves all four lines.
    platform::Rect line{safe.x, safe.y, safe.width, gui.CalcHeight("ABC", safe.width, style)};
    style.fontStyle = platform::FontStyle::Bold;
    gui.Label(line, model->name(), &style);
    // The style is shared, so bold must be undone before the figures are drawn.
    style.fontStyle = platform::FontStyle::Normal;
    const std::string lines[] = {
        "LOD Count: " + std::to_string(lodCount),
        "Mesh Count (LOD 0): " + std::to_string(meshCount),
        "Total Tris: " + std::to_string(totalTriangles / 3),
    };
    for (const std::string& text : lines) {
        line.y = line.yMax() + gap;
        gui.Label(line, text, &style);
    }
}

void SimpleAnimControlle::Lint(std::vector<std::string>& problems) const {
    if (!thirdPersonController) problems.push_back("thirdPersonController is not set");
    if (targets.empty()) problems.push_back("targets is empty");
}

}  // namespace game
