// What makes the town's vehicles and people move: the police light bar's flashing and the sway
// of a walking figure.

#include <gtest/gtest.h>

#include <cmath>

#include "gameplay/figure_sway.h"
#include "gameplay/light_bar.h"
#include "mission_fixture.h"
#include "platform/render/render.h"
#include "platform/world/animation.h"

namespace missions_test {
namespace {

// Compares red, green and blue within a small tolerance and leaves alpha out.
bool Same(platform::Color a, platform::Color b) {
    return std::fabs(a.r - b.r) < 1e-6f && std::fabs(a.g - b.g) < 1e-6f &&
           std::fabs(a.b - b.b) < 1e-6f;
}

// Both fixtures here build a small scene, step time and look at what the component did to its
// neighbours: the bar recolours two materials, the sway tilts its own figure and feeds the
// parent's animator. References are set before StartScene runs the first frame.
class LightBarTest : public MissionWorld {
  protected:
    void Build() {
        left = AddObject("Left").AddComponent<platform::Material>();
        right = AddObject("Right").AddComponent<platform::Material>();
        bar = AddObject("Bar").AddComponent<game::LightBar>();
        bar->left = left;
        bar->right = right;
        StartScene();
    }
    bool previous = false;
    platform::Material* left = nullptr;
    platform::Material* right = nullptr;
    game::LightBar* bar = nullptr;
};

TEST_F(LightBarTest, HalvesSwapTwiceASecondAndHoldWhileFrozen) {
    Build();
    // Sampled at each quarter second: the halves alternate, always one of each colour.
    bool swapped_seen = false, plain_seen = false;
    // RunFor rounds 0.25 / 0.02 = 12.5 up to 13 frames, so samples lie 0.26 s apart and the eighth
    // comes after 2.08 s.
    for (int q = 0; q < 8; ++q) {
        RunFor(0.25);
        bool swapped = Same(left->color, bar->second);
        EXPECT_TRUE(Same(right->color, swapped ? bar->first : bar->second)) << "quarter " << q;
        (swapped ? swapped_seen : plain_seen) = true;
        // The first sample has no predecessor to differ from.
        if (q > 0) {
            EXPECT_NE(swapped, previous) << "quarter " << q;
        }
        previous = swapped;
    }
    EXPECT_TRUE(swapped_seen && plain_seen);
    platform::Color frozen = left->color;
    engine.set_timeScale(0);
    // 60 frames are 1.2 s, long enough for several swaps if the bar ignored the scale.
    engine.frames(60, kDt);
    EXPECT_TRUE(Same(left->color, frozen));
}

class FigureSwayTest : public MissionWorld {
  protected:
    // The sway sits on a child of the object that moves, with the animator on the parent, so it
    // has to take its speed from the walker's motion.
    void Build() {
        walker = &AddObject("Walker");
        anim = walker->AddComponent<platform::Animator>();
        platform::GameObject& f = engine.CreateObject("Figure", walker);
        f.transform().set_localPosition({0, 0.9f, 0});
        figure = &f;
        sway = f.AddComponent<game::FigureSway>();
        StartScene();
    }
    // Adds the sideways tilt to the distance from the resting height, so zero means both are at
    // rest. The 0.9 must match the height given in Build.
    float Lean() const {
        return std::fabs(figure->transform().localRotation().z) +
               std::fabs(figure->transform().localPosition().y - 0.9f);
    }
    platform::GameObject* walker = nullptr;
    platform::GameObject* figure = nullptr;
    platform::Animator* anim = nullptr;
    game::FigureSway* sway = nullptr;
};

TEST_F(FigureSwayTest, WalkingSwaysAndStandingStillStandsUpright) {
    Build();
    float most = 0;
    for (int i = 0; i < 50; ++i) {
        walker->transform().set_position(walker->transform().position() +
                                         platform::Vector3{0, 0, 0.04f});  // 2 units a second
        engine.frame(kDt);
        // The sway swings through upright, so the largest lean is kept instead of the last.
        most = std::fmax(most, Lean());
    }
    EXPECT_TRUE(sway->walking());
    EXPECT_GT(most, 0.01f);
    // The speed comes from distance over time: 0.04 units in 0.02 s make 2 units a second.
    EXPECT_NEAR(anim->GetFloat("Speed"), 2.0f, 0.01f);
    // The walker is no longer moved; a few still frames must return the figure fully to rest, not
    // leave it part way through a swing.
    engine.frames(3, kDt);
    EXPECT_FALSE(sway->walking());
    EXPECT_FLOAT_EQ(Lean(), 0.0f);
    EXPECT_FLOAT_EQ(anim->GetFloat("Speed"), 0.0f);
}

}  // namespace
}  // namespace missions_test
