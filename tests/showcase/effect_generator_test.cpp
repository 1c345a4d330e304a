// The effect panel: the column of effect buttons, spawning one copy at "Eff_Point", the loop
// message for later copies and the floor brightness slider.

#include <gtest/gtest.h>

#include "platform/render/render.h"
#include "showcase/effect_generator_aura1.h"
#include "showcase/effect_loop.h"
#include "tests/showcase/showcase_fixture.h"

namespace showcasetest {
namespace {

using game::EffectGenerator_Aura1;
using game::EffectLoopControl;
using platform::GameObject;
using platform::GuiItem;
using platform::Rect;

class EffectShowcaseTest : public ShowcaseTest {
  protected:
    void SetUp() override {
        ShowcaseTest::SetUp();
        auto& library = make("Effects");
        library.SetActive(false);  // templates are stored, not shown
        for (const char* name : {"Aura1", "Aura2", "Aura3"}) {
            auto& e = make(name, {}, &library);
            e.AddComponent<EffectLoopControl>();
            effects.push_back(&e);
        }
        auto& mats = make("Materials");
        floor_mat = mats.AddComponent<platform::Material>();
    }
    // The panel after the spawn point (so finding it does not depend on order either way).
    EffectGenerator_Aura1* Panel(bool with_point = true) {
        panel_obj = &make("Panel");
        if (with_point) point = &make("Eff_Point", {1, 0.5f, 2});
        panel_obj->SetActive(false);
        auto* p = panel_obj->AddComponent<EffectGenerator_Aura1>();
        for (GameObject* e : effects)
            p->Effect_List.push_back(e);
        p->FloorMat = floor_mat;
        panel_obj->SetActive(true);
        return p;
    }
    // Screen rectangle of effect button i on the fixture's 1280x720 screen: content coordinates
    // inside the scroll view at (16, 16).
    static Rect Button(int i) {
        Rect r = EffectGenerator_Aura1::EffectButtonRect(i, 1);
        return {r.x + 16, r.y + 16, r.width, r.height};
    }

    std::vector<GameObject*> effects;
    platform::Material* floor_mat = nullptr;
    GameObject* panel_obj = nullptr;
    GameObject* point = nullptr;
};

TEST_F(EffectShowcaseTest, ButtonsStackDownTheScrollViewWithAGapForAnEmptyEntry) {
    auto* p = Panel();
    p->Effect_List[1].reset();
    frames(1);
    auto buttons = drawn(GuiItem::Kind::Button);
    ASSERT_EQ(buttons.size(), 2u);
    // In canvas units (one a pixel at 720 lines), every control 48 high.
    EXPECT_EQ(buttons[0].text, "Aura1");
    EXPECT_EQ(buttons[0].rect, Rect(16 + 16, 16 + 16, 200, 48));
    EXPECT_EQ(buttons[1].text, "Aura3");
    EXPECT_EQ(buttons[1].rect, Rect(16 + 16, 16 + 16 + 2 * 56, 200, 48));
    auto sliders = drawn(GuiItem::Kind::Slider);
    ASSERT_EQ(sliders.size(), 1u);
    EXPECT_EQ(sliders[0].rect, Rect(272, 16, 240, 48));
    auto labels = drawn(GuiItem::Kind::Label);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "FloorBrightness: 0.5");
    EXPECT_EQ(labels[0].rect, Rect(272, 68, 320, 28));
    EXPECT_EQ(labels[0].style.textColor, platform::Color::black());
    EXPECT_EQ(drawn(GuiItem::Kind::ScrollBegin).at(0).rect, Rect(16, 16, 232, 500));

    // On a phone's 2340x1080, from the corner of its safe area (94, 32), one and a half times
    // as large.
    engine.gui().set_screen(2340, 1080);
    frames(1);
    EXPECT_EQ(drawn(GuiItem::Kind::ScrollBegin).at(0).rect, Rect(94 + 24, 32 + 24, 348, 750));
    EXPECT_EQ(drawn(GuiItem::Kind::Button).at(0).rect.height, 72);
}

TEST_F(EffectShowcaseTest, TwoClicksLeaveExactlyOneCopyAtTheSpawnPoint) {
    Panel();
    // The point is turned by 90 degrees so that the rotation check below can tell a copy with the
    // identity rotation from one that took over the rotation of its parent.
    point->transform().set_rotation(platform::Quaternion::Euler(0, 90, 0));
    frames(1);
    ClickAndStep(Button(0));
    // The second click must replace the first copy, and the old one must be gone from the point by
    // the end of the same frame.
    ClickAndStep(Button(0));
    ASSERT_EQ(point->transform().childCount(), 1);
    GameObject& copy = point->transform().GetChild(0)->gameObject();
    EXPECT_EQ(copy.name(), "Aura1(Clone)");
    EXPECT_TRUE(copy.activeInHierarchy());
    EXPECT_EQ(copy.transform().position(), point->transform().position());
    EXPECT_LT(
        platform::Quaternion::Angle(copy.transform().rotation(), platform::Quaternion::identity()),
        1e-3f);
    // Choosing another effect replaces the copy in the same way as choosing the same one again.
    ClickAndStep(Button(2));
    ASSERT_EQ(point->transform().childCount(), 1);
    EXPECT_EQ(point->transform().GetChild(0)->gameObject().name(), "Aura3(Clone)");
}

TEST_F(EffectShowcaseTest, LoopMessageReachesOnlyCopiesSpawnedAfterTheSwitch) {
    Panel();
    frames(1);
    ClickAndStep(Button(0));
    EffectLoopControl* first =
        point->transform().GetChild(0)->gameObject().GetComponent<EffectLoopControl>();
    // The message goes to the panel, not to the copy: the panel keeps the setting and passes it on
    // when it spawns the next effect.
    EXPECT_TRUE(panel_obj->SendMessage("ParticleLoopStatus", false));
    EXPECT_TRUE(first->looping) << "spawned before the switch";
    ClickAndStep(Button(1));
    ASSERT_EQ(point->transform().childCount(), 1);
    auto* second = point->transform().GetChild(0)->gameObject().GetComponent<EffectLoopControl>();
    EXPECT_FALSE(second->looping);
    EXPECT_EQ(engine.log().count("Aura2(Clone) loop: false"), 1);
    EXPECT_FALSE(engine.log().contains("Aura1(Clone) loop: false"));
}

TEST_F(EffectShowcaseTest, LoopMessageWithoutReceiverIsReported) {
    auto* p = Panel();
    // Plain sits beside the other templates but has no EffectLoopControl, so nothing on its copy
    // can answer the loop message. Pushed last, it becomes entry 3.
    auto& plain = make("Plain", {}, &effects[0]->transform().parent()->gameObject());
    p->Effect_List.push_back(&plain);
    p->LoopStatus = false;
    frames(1);
    ClickAndStep(Button(3));
    EXPECT_TRUE(engine.log().contains("SendMessage loopEffectControl has no receiver!"));
    // The unanswered message is only logged; the copy still stays at the point.
    EXPECT_EQ(point->transform().childCount(), 1);
}

TEST_F(EffectShowcaseTest, SliderSetsTheSharedFloorColour) {
    Panel();
    EXPECT_EQ(floor_mat->color, platform::Color::white()) << "before the first frame";
    frames(1);
    EXPECT_EQ(floor_mat->color, platform::Color(0.5f, 0.5f, 0.5f, 1));
    for (float v : {0.0f, 1.0f}) {
        engine.gui().SetSliderAt({390, 40}, v);
        frames(2);  // the pass takes the value, the next frame's update paints the floor
        EXPECT_EQ(floor_mat->color, platform::Color(v, v, v, 1)) << v;
    }
}

TEST_F(EffectShowcaseTest, TheKeysReachTheSliderAndTheButtons) {
    Panel();
    frames(1);
    auto press = [&](std::vector<platform::KeyCode> keys) {
        for (auto k : keys)
            engine.input().PressNextFrame(k);
        frames(2);
    };
    using K = platform::KeyCode;
    // Tab: the first control, the slider; Right moves it a tenth of the way.
    press({K::Tab});
    press({K::RightArrow});
    EXPECT_FLOAT_EQ(panel_obj->GetComponent<EffectGenerator_Aura1>()->hSliderValue, 0.6f);
    EXPECT_TRUE(drawn(GuiItem::Kind::Slider).at(0).focused);
    // Down: the first effect's button; Return (or a pad's A) spawns it.
    press({K::DownArrow});
    EXPECT_TRUE(drawn(GuiItem::Kind::Button).at(0).focused);
    press({K::GamepadA});
    ASSERT_EQ(point->transform().childCount(), 1);
    EXPECT_EQ(point->transform().GetChild(0)->gameObject().name(), "Aura1(Clone)");
    // Shift+Tab, back to the slider; Left moves it back.
    press({K::LeftShift, K::Tab});
    press({K::LeftArrow});
    EXPECT_FLOAT_EQ(panel_obj->GetComponent<EffectGenerator_Aura1>()->hSliderValue, 0.5f);
}

TEST_F(EffectShowcaseTest, WithoutSpawnPointAClickDoesNothing) {
    Panel(/*with_point=*/false);
    frames(1);
    // Comparing the total number of objects also catches a copy spawned somewhere other than at a
    // point.
    const size_t before = engine.all_objects().size();
    ClickAndStep(Button(0));
    EXPECT_EQ(engine.all_objects().size(), before);
    // The panel still draws all three buttons after the click, so the missing point has not
    // stopped it.
    EXPECT_EQ(drawn(GuiItem::Kind::Button).size(), 3u);
}

}  // namespace
}  // namespace showcasetest
