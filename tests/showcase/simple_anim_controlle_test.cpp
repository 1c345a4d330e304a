// The character showcase: selecting, browsing with wrap-around, handing the model to the
// controller and back, and the statistics panel.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/render/render.h"
#include "platform/world/animation.h"
#include "showcase/simple_anim_controlle.h"
#include "tests/showcase/showcase_fixture.h"

namespace showcasetest {
namespace {

using game::SimpleAnimControlle;
using platform::GameObject;
using platform::GuiItem;
using platform::Rect;
using platform::Vector3;

// Three models on a shelf, an inactive controller and a camera anchor. Showcase() adds the
// component that moves models between shelf and controller, and Controlled() tells whether a given
// model has been handed over.
class CharacterShowcaseTest : public ShowcaseTest {
  protected:
    void SetUp() override {
        ShowcaseTest::SetUp();
        shelf = &make("Models");
        const char* names[] = {"Knight", "Mage", "Rogue"};
        for (int i = 0; i < 3; ++i) {
            // The models stand at x -2, 0 and 2 and are turned by 0, 30 and 60 degrees. Since each
            // pose is different, a model put back in the pose of another one is noticed.
            auto& m = make(names[i], {static_cast<float>(2 * i - 2), 0, 0}, shelf);
            m.transform().set_rotation(platform::Quaternion::Euler(0, 30.0f * i, 0));
            m.AddComponent<platform::Animator>()->avatar = std::string(names[i]) + "Avatar";
            models[i] = &m;
            // 1500 indices at three to a triangle give the 500 triangles that the panel test
            // expects.
            bodies[i] = Body(m, 1500);
        }
        controller = &make("ThirdPersonController");
        controller->AddComponent<platform::Animator>();
        // Starting inactive lets Controlled() and the empty-list test see whether the showcase has
        // switched the controller on.
        controller->SetActive(false);
        anchor = &make("CameraAnchor", {0, 0, -3});
    }
    // Adds one skinned mesh under the model. The default local position keeps it in the camera's
    // view; tests pass another one to put it out of sight, and clear the mesh name to make it a
    // renderer without a mesh.
    platform::SkinnedMeshRenderer* Body(GameObject& model, int indices, Vector3 local = {0, 1, 0}) {
        auto& b = make("Body", {}, &model);
        b.transform().set_localPosition(local);
        auto* r = b.AddComponent<platform::SkinnedMeshRenderer>();
        r->mesh = "body";
        r->triangleIndexCount = indices;
        r->size = {1, 2, 1};
        return r;
    }
    // The fields are filled after the component is added but before any frame runs, so the first
    // frame is what makes the selection. Without a controller the field is left unset.
    SimpleAnimControlle* Showcase(int index = 0, bool with_controller = true) {
        auto& o = make("Showcase");
        auto* s = o.AddComponent<SimpleAnimControlle>();
        for (GameObject* m : models)
            s->targets.push_back(m);
        s->currentTargetIdx = index;
        s->cameraAnchor = anchor;
        if (with_controller) s->thirdPersonController = controller;
        return s;
    }
    // The button rectangles depend on the screen size, so these two hold for a 1280 by 720 screen
    // only. Their centres, where the clicks land, are (615, 645) and (665, 645).
    Rect Prev() { return SimpleAnimControlle::PreviousButtonRect(1280, 720); }
    Rect Next() { return SimpleAnimControlle::NextButtonRect(1280, 720); }
    // Both halves matter: the model must hang under the controller, and the controller must be
    // switched on.
    bool Controlled(int i) {
        return models[i]->transform().parent() == &controller->transform() &&
               controller->activeSelf();
    }

    GameObject* shelf = nullptr;
    GameObject* models[3] = {};
    platform::SkinnedMeshRenderer* bodies[3] = {};
    GameObject* controller = nullptr;
    GameObject* anchor = nullptr;
};

TEST_F(CharacterShowcaseTest, FirstFrameHandsTheModelToTheController) {
    auto* s = Showcase();
    // Read before the first frame, because that frame moves the model under the controller.
    const Vector3 start = models[0]->transform().position();
    frames(1);
    EXPECT_EQ(s->activeObject.get(), models[0]);
    EXPECT_EQ(s->activeObjectParent.get(), shelf);
    EXPECT_TRUE(Controlled(0));
    EXPECT_EQ(controller->transform().position(), start);
    // The controller has moved to where the model stood, so a local position of zero leaves the
    // model at the same place in the world.
    EXPECT_EQ(models[0]->transform().localPosition(), Vector3{});
    EXPECT_EQ(controller->GetComponent<platform::Animator>()->avatar, "KnightAvatar");
    // The controller's animator has taken over the avatar, and the model's own one is switched off
    // until the model is released.
    EXPECT_FALSE(models[0]->GetComponent<platform::Animator>()->enabled());
}

// The index to start from, whether to click the next or the previous button, and the index
// expected afterwards.
struct BrowseCase {
    int start;
    bool next;
    int selected;
};

class CharacterBrowsing : public CharacterShowcaseTest,
                          public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(CharacterBrowsing, WrapsAroundAndRestoresTheReleasedModel) {
    const BrowseCase c = GetParam();
    auto* s = Showcase(c.start);
    // The pose is recorded while the model is still on the shelf; it is what the release has to
    // bring back.
    const Vector3 pos = models[c.start]->transform().position();
    const platform::Quaternion rot = models[c.start]->transform().rotation();
    frames(1);
    ASSERT_TRUE(Controlled(c.start));
    // One frame is enough: the click releases the old model and hands over the new one within it.
    ClickAndStep(c.next ? Next() : Prev());
    EXPECT_EQ(s->currentTargetIdx, c.selected);
    EXPECT_EQ(s->activeObject.get(), models[c.selected]);
    EXPECT_TRUE(Controlled(c.selected));
    GameObject* left = models[c.start];
    EXPECT_EQ(left->transform().parent(), &shelf->transform()) << "back on its own parent";
    EXPECT_EQ(left->transform().position(), pos);
    EXPECT_LT(platform::Quaternion::Angle(left->transform().rotation(), rot), 1e-3f);
    EXPECT_TRUE(left->GetComponent<platform::Animator>()->enabled());
}

// The first two cases wrap, 2 forward to 0 and 0 back to 2. The other two move by one inside the
// list.
INSTANTIATE_TEST_SUITE_P(Buttons, CharacterBrowsing,
                         ::testing::Values(BrowseCase{2, true, 0}, BrowseCase{0, false, 2},
                                           BrowseCase{0, true, 1}, BrowseCase{1, false, 0}));

// At the limits a plain plus or minus one would overflow a signed int. The result must land in the
// list instead: next gives 0 from either limit, and previous gives 2.
TEST_F(CharacterShowcaseTest, HandlersBeforeTheFirstFrameAndAtTheIntLimitsSelectCleanly) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t start;
        bool next;
        int selected;
    } cases[] = {
        {0, true, 1},     {0, false, 2},    {kMax, true, 0},
        {kMin, false, 2}, {kMax, false, 2}, {kMin, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.next ? " >>" : " <<"));
        // Each case builds its own set of objects, and the fixture's pointers then refer to that
        // newest set. In the first case the set that gtest built before the test body is still in
        // the scene as well.
        SetUp();
        Vector3 start[3];
        for (int i = 0; i < 3; ++i)
            start[i] = models[i]->transform().position();
        auto* s = Showcase(0);
        s->currentTargetIdx = c.start;
        // Before the component has had a frame: the first frame then selects again.
        c.next ? s->NextTarget() : s->PreviousTarget();
        frames(1);
        EXPECT_TRUE(Controlled(c.selected));
        EXPECT_EQ(s->activeObjectParent.get(), shelf);
        EXPECT_EQ(s->startPosition, start[c.selected]);
        // Moving on hands the model back to its own parent, where it started.
        ClickAndStep(Next());
        GameObject* left = models[c.selected];
        EXPECT_EQ(left->transform().parent(), &shelf->transform());
        EXPECT_EQ(left->transform().position(), start[c.selected]);
        // The extra click wraps too: from model 2 it goes to (2 + 1) % 3 = 0.
        EXPECT_TRUE(Controlled((c.selected + 1) % 3));
        // Ends the case by unloading its scene, so the next SetUp() does not add to these objects.
        engine.unload_scene();
    }
}

TEST_F(CharacterShowcaseTest, IndexBeyondTheListSelectsTheLastModel) {
    // Index 7 is past the three models, so it is brought back to 2 and the field itself is
    // corrected.
    auto* s = Showcase(7);
    frames(1);
    EXPECT_EQ(s->currentTargetIdx, 2);
    EXPECT_TRUE(Controlled(2));
}

TEST_F(CharacterShowcaseTest, PanelLayoutOnA1280By720Screen) {
    Showcase();
    frames(2);
    auto buttons = drawn(GuiItem::Kind::Button);
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].text, "<<");
    // The two buttons meet at x 640, the middle of the screen, and end 50 above its bottom edge:
    // 620 + 50 = 670.
    EXPECT_EQ(buttons[0].rect, Rect(590, 620, 50, 50));
    EXPECT_EQ(buttons[1].text, ">>");
    EXPECT_EQ(buttons[1].rect, Rect(640, 620, 50, 50));

    auto labels = drawn(GuiItem::Kind::Label);
    ASSERT_EQ(labels.size(), 4u);
    const char* texts[] = {"Knight", "LOD Count: 1", "Mesh Count (LOD 0): 1", "Total Tris: 500"};
    const platform::GuiStyle& style = engine.gui().label_style();
    // The row height is taken from the style rather than written down, so the test does not depend
    // on font metrics. Row i then starts at i * (h + 9).
    const float h = engine.gui().CalcHeight("ABC", 1280, style);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(labels[i].text, texts[i]);
        EXPECT_EQ(labels[i].rect, Rect(0, static_cast<float>(i) * (h + 9), 1280, h)) << texts[i];
    }
    EXPECT_EQ(style.alignment, platform::TextAnchor::MiddleCenter);
    EXPECT_EQ(style.textColor, platform::Color::black());
    EXPECT_EQ(style.fontStyle, platform::FontStyle::Normal);
}

// Of the four bodies, the 1500 and the 600 count: two meshes and 2100 indices. The 900 is out of
// view and the 300 has no mesh.
TEST_F(CharacterShowcaseTest, OnlyVisibleSkinnedMeshesWithAMeshAreCounted) {
    Body(*models[0], 900, {0, 0, -40});   // behind the camera
    Body(*models[0], 300)->mesh.clear();  // no mesh
    Body(*models[0], 600);
    auto& lods = *models[0]->AddComponent<platform::LODGroup>();
    lods.lods.resize(3);
    auto* s = Showcase();
    frames(2);
    EXPECT_EQ(s->meshCount, 2);
    // Despite its name the field holds the sum of indices; the label divides it by three, so 2100
    // is shown as 700.
    EXPECT_EQ(s->totalTriangles, 2100);
    EXPECT_EQ(s->lodCount, 3);
    auto labels = drawn(GuiItem::Kind::Label);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[1].text, "LOD Count: 3");
    EXPECT_EQ(labels[2].text, "Mesh Count (LOD 0): 2");
    EXPECT_EQ(labels[3].text, "Total Tris: 700");

    // Counts near the int limit add up without wrapping.
    Body(*models[0], std::numeric_limits<int>::max());
    frames(1);
    // 2100 plus the largest int no longer fits, so the sum has to stop at the limit.
    EXPECT_EQ(s->totalTriangles, std::numeric_limits<int32_t>::max());
}

TEST_F(CharacterShowcaseTest, AnimatorParametersAndTheGlidingAnchor) {
    auto* s = Showcase();
    frames(1);
    // This is the model's own animator, which is disabled while the controller has the model but
    // still receives the parameters.
    auto* knight = models[0]->GetComponent<platform::Animator>();
    for (int i = 0; i < 50; ++i) {
        frames(1);
        // Nothing moves the controller, so the speed stays 0. The random number is checked against
        // its range in each of 50 frames, because its value cannot be foretold.
        EXPECT_EQ(knight->GetFloat("speed"), 0);
        EXPECT_GE(knight->GetInteger("randomint"), 0);
        EXPECT_LE(knight->GetInteger("randomint"), 99);
    }
    ClickAndStep(Next());
    EXPECT_EQ(knight->GetInteger("randomint"), 0) << "the released model's animator is reset";
    EXPECT_EQ(s->anim.get(), models[1]->GetComponent<platform::Animator>());

    // The anchor closes a tenth of the way each 0.02 s frame.
    const Vector3 before = anchor->transform().position();
    // The target is read after the click, when the second model is already selected and standing
    // still. With a gap of 2 along one axis, one frame would leave 1.8.
    const Vector3 model = models[1]->transform().position();
    frames(1);
    const Vector3 expected = before + (model - before) * 0.1f;
    EXPECT_NEAR(anchor->transform().position().x, expected.x, 1e-4f);
    EXPECT_NEAR(anchor->transform().position().z, expected.z, 1e-4f);
}

// Without a controller the showcase logs the missing argument, leaves the model on its shelf and
// still draws the statistics.
TEST_F(CharacterShowcaseTest, MissingControllerStillShowsTheModel) {
    auto* s = Showcase(1, /*with_controller=*/false);
    frames(2);
    EXPECT_TRUE(engine.log().contains("Missing argument: thirdPersonController"));
    EXPECT_EQ(s->activeObject.get(), models[1]);
    EXPECT_EQ(models[1]->transform().parent(), &shelf->transform());
    EXPECT_EQ(drawn(GuiItem::Kind::Label).size(), 4u);
}

TEST_F(CharacterShowcaseTest, EmptyListSelectsAndDrawsNothing) {
    auto& o = make("Showcase");
    auto* s = o.AddComponent<SimpleAnimControlle>();
    // The controller is set here on purpose: its staying inactive below shows that an empty list
    // never switches it on.
    s->thirdPersonController = controller;
    frames(2);
    // Clicks where the next button would be, although nothing is drawn there.
    ClickAndStep(Next());
    EXPECT_FALSE(s->activeObject);
    EXPECT_TRUE(engine.gui().last_pass().empty());
    EXPECT_FALSE(controller->activeSelf());
}

}  // namespace
}  // namespace showcasetest
