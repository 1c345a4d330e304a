#pragma once
// The minimap overlay: one per scene (named "Minimap" in the game's scenes), tracking a target
// object, and the markers that scene objects carry to show up on it.
//
//   * A MinimapMarker is a component on the marked object. Removing it (Remove, or
//     Minimap::RemoveMarker) takes the icon off the map at once, with no fading; the object and
//     the component stay, so code can still tell that the object was marked.
//   * Headless, the map is state: its target, the markers it shows and where each sits on the
//     map relative to the target.

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class MinimapMarker final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    std::string icon;              // the icon's name, for drawing
    Color color = Color::white();  // icon tint

    template <class V>
    void fields(V& v) {
        v("icon", icon);
        v("color", color);
    }

    // An icon name nobody registered as a sprite is a problem.
    void Lint(std::vector<std::string>& problems) const override;
    // Takes the icon off the map now; the object stays as it is.
    void Remove() { removed_ = true; }
    bool removed() const { return removed_; }
    // On the map now: not removed, and its object active.
    bool shown() const { return !removed_ && isActiveAndEnabled(); }

  private:
    bool removed_ = false;
};

class Minimap final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    Ref<GameObject> target;        // the object at the map's centre
    float range = 100;             // world units from the centre to the map's edge
    bool rotateWithTarget = true;  // the map turns so the target's heading points up

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("range", range);
        v("rotateWithTarget", rotateWithTarget);
    }

    // The minimap of the running scene (the last one created that still exists), or null.
    static Minimap* instance();

    void SetTarget(GameObject* t) { target = t; }
    GameObject* Target() const { return target.get(); }

    // The marker icons on the map now, in scene order.
    std::vector<MinimapMarker*> markers() const;
    // Where `world` sits on the map: (0, 0) at the target, (0, 1) at `range` straight ahead,
    // x to the right. (0, 0) for everything without a target.
    Vector2 MapPosition(Vector3 world) const;

    // Removes the marker of `obj` at once (no fading icon); `obj` stays. False when `obj`
    // carries no marker.
    static bool RemoveMarker(GameObject& obj);
    // Whether `obj` carries a marker that has not been removed.
    static bool HasMarker(const GameObject& obj);

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace platform
