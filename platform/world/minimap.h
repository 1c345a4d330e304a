#pragma once
// The minimap overlay: one per scene (named "Minimap" in the game's scenes), tracking a target
// object, and the markers that scene objects carry to show up on it.
//
//   * A MinimapMarker is a component on the marked object. Removing it (Remove, or
//     Minimap::RemoveMarker) takes the icon off the map at once, with no fading; the object and
//     the component stay, so code can still tell that the object was marked.
//   * Headless, the map is state: its target, the markers it shows and where each sits on the
//     map relative to the target.
//   * The setting world.north_up keeps every map north up (it turns with its target otherwise,
//     as `rotateWithTarget` says).
//   * Route(): the way from the target to the objective (the first marker shown with the
//     `objectiveIcon`, else the first marker shown) along the streets of the scene's Traffic
//     network, for the window to draw on the map and on the full-screen TownMap.
//   * TownMap: the whole town north up on a full-screen panel. Open() brings its object up and
//     stops game time; Close() takes it down and lets time run at the scale it had (unless
//     something else set the scale meanwhile).

#include <string>
#include <vector>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class Traffic;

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
    Ref<GameObject> target;                   // the object at the map's centre
    float range = 100;                        // world units from the centre to the map's edge
    bool rotateWithTarget = true;             // the map turns so the target's heading points up
    std::string objectiveIcon = "objective";  // the markers a route leads to

    template <class V>
    void fields(V& v) {
        v("target", target);
        v("range", range);
        v("rotateWithTarget", rotateWithTarget);
        v("objectiveIcon", objectiveIcon);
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
    // The objective the route leads to: the first shown marker with the objective icon, in scene
    // order, else the first marker shown (a level's last goal, the bus depot); null when the map
    // shows none.
    MinimapMarker* Objective() const;
    // The way from the target to the objective: the target's point, on along the nearest
    // street to the junctions of the shortest way and from the objective's nearest street to
    // the objective (ground plane, y 0). Straight from one to the other when the scene has no
    // street network; empty without a target or an objective.
    std::vector<Vector3> Route() const;

    // Removes the marker of `obj` at once (no fading icon); `obj` stays. False when `obj`
    // carries no marker.
    static bool RemoveMarker(GameObject& obj);
    // Whether `obj` carries a marker that has not been removed.
    static bool HasMarker(const GameObject& obj);

    void Awake() override;
    void OnDestroy() override;

  private:
    // The scene's street network, looked up on the first route.
    mutable Ref<Traffic> network_;
    mutable bool network_searched_ = false;
};

// A full-screen map of the town, north up: the footprints, the markers, the target's arrow and
// the route of `minimap`, `range` world units from `centre` to the nearer edge of its rectangle.
class TownMap final : public Component {
  public:
    Ref<Minimap> minimap;
    Vector3 centre;
    float range = 200;

    template <class V>
    void fields(V& v) {
        v("minimap", minimap);
        v("centre", centre);
        v("range", range);
    }
    // Brings the map's object up and stops game time; nothing more while it is open.
    void Open();
    // Takes the object down; game time runs again at the scale it had when the map opened,
    // unless the scale was changed while it was open (then it is left as it is).
    void Close();
    bool isOpen() const { return open_; }

    void Lint(std::vector<std::string>& problems) const override;

  private:
    bool open_ = false;
    float resume_scale_ = 1;
};

}  // namespace platform
