#pragma once
// The screen fader: one full-screen overlay whose opacity runs from 0 (clear) to 1 (covered),
// driven by a queue of darken / clear requests.
//
//   * Each request starts when the one before it has finished and moves the opacity linearly,
//     from wherever it is, towards its target at 1/T per second of scaled game time. A request
//     whose target is already reached finishes at once.
//   * Time is scaled game time: at scale 0 the overlay stands still.
//   * Callers request and go on; nothing waits for a fade.
//
// The overlay lives on one scene object (named "ScreenFader" in the game's scenes); game code
// reaches it through ScreenFader::instance().

#include <deque>

#include "platform/core/object.h"
#include "platform/math/math.h"

namespace platform {

class ScreenFader final : public Component {
  public:
    // --- Scene-set fields. ------------------------------------------------------------------
    Color color = Color::black();  // the overlay's colour; its alpha is multiplied by opacity
    float startOpacity = 0;        // opacity when the scene starts

    template <class V>
    void fields(V& v) {
        v("color", color);
        v("startOpacity", startOpacity);
    }

    // The fader of the running scene: the last one created that still exists (null when the
    // scene has none).
    static ScreenFader* instance();

    // --- Requests. -----------------------------------------------------------------------
    // Raise the opacity to 1 over `seconds`; queued behind earlier requests. A duration of 0
    // or less (or not a number) jumps to the target when the request's turn comes.
    void darken(float seconds);
    // Lower the opacity to 0 over `seconds`; queued likewise.
    void clear(float seconds);

    // --- State. --------------------------------------------------------------------------
    // Opacity now, 0..1.
    float opacity() const { return static_cast<float>(opacity_); }
    // Requests not yet finished, the running one included.
    size_t pending() const { return queue_.size(); }
    bool busy() const { return !queue_.empty(); }
    // The overlay colour as drawn now.
    Color current_color() const { return {color.r, color.g, color.b, color.a * opacity()}; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

  private:
    struct Request {
        double target;
        double seconds;
    };
    void request(double target, float seconds);
    // Runs the queue forward to scaled time `now`; a request that finishes hands its leftover
    // time to the next.
    void advance_to(double now);

    std::deque<Request> queue_;
    double opacity_ = 0;
    double clock_ = 0;  // scaled time up to which the queue has run
};

}  // namespace platform
