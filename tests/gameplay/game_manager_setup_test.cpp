// The gameplay manager's start: the fixed first steps, the per-level set-up table (checked
// from both initial states of every object, so "left as the scene has it" is visible), the
// handling of missing fields and out-of-range levels, the static instance, pause and resume.

#include <optional>

#include "gameplay/gameplay_fixture.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "platform/services/audio.h"
#include "platform/world/vehicle.h"

namespace gametest {
namespace {

// What each level does, written out from the design table.
struct Row {
    int level;
    // Indices into `players` that the level switches off. An index found neither here nor in `on`
    // keeps its initial state.
    std::vector<int> off;
    // The one player switched on, which is also the minimap's target on every row.
    int on;
    // When true, the activated player is moved to the level's start pose. When false, as on levels
    // 1 and 2, it stays where the scene put it.
    bool has_start;
    bool camera;  // the vehicle camera follows the activated entry
    std::optional<bool> vehcanvas, touchrig, vehcamera, canvasquad;  // nullopt: left alone
};
const std::optional<bool> keep = std::nullopt;
// Level 7, for example, switches players 2, 1 and 0 off and player 3 on, moves player 3 to its
// start, gives the camera no target, and turns the touch rig on and the other three layers off.
// Player 4 is not mentioned, so it must stay as it was.
const Row kRows[] = {
    {1, {2}, 0, false, true, true, false, keep, keep},
    {2, {0}, 2, false, true, keep, false, keep, keep},
    {3, {2, 0}, 1, true, true, true, false, keep, keep},
    {4, {0, 2}, 1, true, true, keep, false, keep, keep},
    {5, {2, 1}, 0, true, true, true, false, keep, keep},
    {6, {2, 1}, 0, true, true, true, false, keep, keep},
    {7, {2, 1, 0}, 3, true, false, false, true, false, false},
    {8, {2, 1}, 0, true, true, true, false, keep, keep},
    {9, {2, 1, 0, 3}, 4, true, true, false, false, keep, true},
    {10, {2, 1, 0}, 3, true, false, false, true, false, keep},
};

class SetupTest : public GameplayTest {};

TEST_F(SetupTest, EveryLevelAppliesItsRowAndLeavesTheRestAsTheSceneHadIt) {
    for (const Row& row : kRows) {
        for (bool initial : {true, false}) {
            SCOPED_TRACE("level " + std::to_string(row.level) +
                         (initial ? ", all on" : ", all off"));
            // The old scene and the Preferences instance both go before each build, so a round
            // starts from the level stored for it and not from state kept by the round before.
            engine.unload_scene();
            game::Preferences::DropInstanceForTests();
            // `build` reads these flags while it creates the objects, so they have to be set
            // before it is called.
            players_active = layers_active = initial;
            // The steering wheel setting is static and outlives the scene. Without this line, a
            // true left by the previous round would satisfy the check below.
            platform::VehicleController::SetSteeringWheel(false);
            build(row.level);
            // The manager does its set-up in the first frame, not when it is added, which is what
            // lets `build` fill its fields afterwards.
            frames(1);
            EXPECT_TRUE(platform::VehicleController::SteeringWheel());

            // Off entries are applied first and the on entry last. For level 1 starting all off,
            // player 2 is expected off, player 0 on, and players 1, 3 and 4 off because that was
            // their initial state.
            for (int i = 0; i < 5; ++i) {
                bool want = initial;
                for (int off : row.off)
                    if (off == i) want = false;
                if (i == row.on) want = true;
                EXPECT_EQ(players[i]->activeSelf(), want) << "player " << i;
            }
            platform::Transform& p = players[row.on]->transform();
            if (row.has_start) {
                // These are the formulas `build` uses for the start points: on level 5, player 0
                // must stand at (50, 1, 0) with a yaw of 45 degrees. Without a start, level 2
                // leaves player 2 at (102, 0, 0).
                EXPECT_EQ(p.position(), platform::Vector3(10.0f * row.level, 1, 0));
                EXPECT_NEAR(p.eulerAngles().y, 9.0f * row.level, 1e-3);
            } else {
                EXPECT_EQ(p.position(), platform::Vector3(100.0f + row.on, 0, 0));
            }
            // Levels 7 and 10 expect no camera target at all, while the minimap still follows the
            // activated player there.
            EXPECT_EQ(camera->Target(), row.camera ? players[row.on] : nullptr);
            EXPECT_EQ(minimap->Target(), players[row.on]);
            // `value_or(initial)` turns an entry left alone into the state the round began with.
            EXPECT_EQ(gm->vehcanvas->activeSelf(), row.vehcanvas.value_or(initial));
            EXPECT_EQ(gm->touchrig->activeSelf(), row.touchrig.value_or(initial));
            EXPECT_EQ(gm->vehcamera->activeSelf(), row.vehcamera.value_or(initial));
            EXPECT_EQ(gm->canvasquad->activeSelf(), row.canvasquad.value_or(initial));
            // No level switches the map object itself. Only the target of its minimap changes.
            EXPECT_EQ(gm->map->activeSelf(), initial);
        }
    }
}

TEST_F(SetupTest, FirstStepsRunWhateverTheLevel) {
    for (int level : {1, 7, 0, 11, -3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        // The ad counters run on across rounds, so the check uses the difference from this
        // starting value.
        const int hides = ads("banner_hide");
        // Time scale and audio are set to values the manager must change: 0.5 has to become 0, and
        // the pause has to be lifted.
        engine.set_timeScale(0.5f);
        engine.audio().set_paused(true);
        build(level);
        // `build` does not fill this reference. Clearing it makes sure that the value checked
        // below comes from the manager's own lookup.
        gm->levelManager.reset();
        frames(1);
        EXPECT_EQ(ads("banner_hide"), hides + 1);
        EXPECT_EQ(engine.timeScale(), 0.0f);
        EXPECT_FALSE(engine.audio().paused());
        EXPECT_FALSE(gm->pnPleaseWait->activeSelf());
        EXPECT_EQ(gm->levelManager.get(), levels) << "found in the scene";
    }
}

TEST_F(SetupTest, OutOfRangeLevelChangesNoPlayerCameraMapOrLayer) {
    for (int level : {0, 11, -3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        platform::VehicleController::SetSteeringWheel(false);
        build(level);
        frames(1);
        // The steering wheel is switched on together with a level's row and not in the fixed first
        // steps, so a level without a row leaves it off.
        EXPECT_FALSE(platform::VehicleController::SteeringWheel());
        for (int i = 0; i < 5; ++i) {
            EXPECT_TRUE(players[i]->activeSelf());
            // Players start active at x = 100 + index, so these values mean that nobody was
            // switched or moved.
            EXPECT_EQ(players[i]->transform().position(), platform::Vector3(100.0f + i, 0, 0));
        }
        EXPECT_EQ(camera->Target(), nullptr);
        EXPECT_EQ(minimap->Target(), nullptr);
        for (auto* o :
             {gm->vehcanvas.get(), gm->touchrig.get(), gm->vehcamera.get(), gm->canvasquad.get()})
            EXPECT_TRUE(o->activeSelf()) << o->name();
        // The log is not cleared between rounds. The count is still 1 because each level number
        // gives a different text.
        EXPECT_EQ(logged("GameManager: no set-up for level " + std::to_string(level)), 1);
    }
}

TEST_F(SetupTest, MissingStartPointSkipsOnlyThePlacementWithOneLine) {
    build(7);
    // Level 7 normally moves player 3 to (70, 1, 0). Without the start point the player stays at x
    // = 103, but the activation, the layers and the minimap target still follow.
    gm->level7startposition.reset();
    frames(1);
    EXPECT_EQ(logged("GameManager: level 7 needs level7startposition"), 1);
    EXPECT_TRUE(players[3]->activeSelf());
    EXPECT_EQ(players[3]->transform().position(), platform::Vector3(103, 0, 0));
    EXPECT_FALSE(players[0]->activeSelf());
    EXPECT_TRUE(gm->touchrig->activeSelf());
    EXPECT_FALSE(gm->vehcamera->activeSelf());
    EXPECT_EQ(minimap->Target(), players[3]);
}

TEST_F(SetupTest, MissingPlayerEntryLeavesEverythingThatFollowsItAlone) {
    build(9);
    // Only the manager's list is shortened, so index 4 no longer exists there. The object stays in
    // the scene, and the fixture can still check that nothing touched it.
    gm->player.resize(4);  // no motorbike
    frames(1);
    EXPECT_EQ(logged("GameManager: level 9 needs player[4]"), 1);
    EXPECT_FALSE(players[3]->activeSelf());
    EXPECT_TRUE(players[4]->activeSelf()) << "left as the scene had it";
    EXPECT_EQ(players[4]->transform().position(), platform::Vector3(104, 0, 0));
    EXPECT_EQ(camera->Target(), nullptr);
    EXPECT_EQ(minimap->Target(), nullptr);
    EXPECT_TRUE(gm->canvasquad->activeSelf());
    // The layer was on when the scene was built, so finding it off shows that the layer steps
    // still run after the missing player has been reported.
    EXPECT_FALSE(gm->vehcanvas->activeSelf());
}

TEST_F(SetupTest, CameraAndMapWithoutTheirComponentsAreNamed) {
    build(1);
    // The two faults differ: the map object exists but has no minimap component, while the camera
    // reference is empty. Both are reported in the same "needs" form, and the player is activated
    // all the same.
    gm->map = &make("bareMap");
    gm->vehcamera.reset();
    frames(1);
    EXPECT_EQ(logged("GameManager: level 1 needs vehcamera"), 1);
    EXPECT_EQ(logged("GameManager: level 1 needs map"), 1);
    EXPECT_TRUE(players[0]->activeSelf());
}

TEST_F(SetupTest, PauseFreezesAndAsksForAnInterstitialEachTimeResumeRestores) {
    build(1);
    frames(1);
    // The first frame leaves time frozen, so play has to be set running by hand before a pause can
    // show any effect.
    engine.set_timeScale(1);
    engine.audio().set_paused(false);
    for (int round = 1; round <= 2; ++round) {
        gm->btn_pause();
        EXPECT_EQ(engine.timeScale(), 0.0f);
        EXPECT_FALSE(gm->pnGamePlay->activeSelf());
        EXPECT_TRUE(gm->pnPause->activeSelf());
        // The second round expects a count of 2, so a request made only on the first pause would
        // fail here.
        EXPECT_EQ(ads("interstitial"), round);
        EXPECT_FALSE(engine.audio().paused());
        gm->btn_resume();
        EXPECT_EQ(engine.timeScale(), 1.0f);
        EXPECT_TRUE(gm->pnGamePlay->activeSelf());
        EXPECT_FALSE(gm->pnPause->activeSelf());
    }
}

// Reads the static instance from its own start, as the level scripts do.
struct InstanceProbe : platform::Component {
    game::GameManager* seen = nullptr;
    void Start() override { seen = game::GameManager::instance; }
};
// Registering the type lets the scene text below create the probe by name. The body is empty
// because the probe takes no fields from that text.
PATROL_COMPONENT(InstanceProbe, t) {}

TEST_F(GameTest, InstanceIsThereForEveryStartAndNeverOutlivesItsManager) {
    // The probe is listed ahead of the manager. If the instance were set only in the manager's own
    // start, and starts ran in list order, the probe would have seen null.
    const char* scene = R"({"objects": [
        {"name": "Probe", "components": [{"type": "InstanceProbe"}]},
        {"name": "GameManager", "components": [{"type": "GameManager"}]}]})";
    engine.register_scene("Play", [scene](platform::Engine& e) {
        std::string err;
        // Every problem found while building is joined into one string, so the empty result
        // expected from the load means that the scene was built without complaint.
        for (auto& p : platform::build_scene(e, platform::Json::parse(scene), "Play.json"))
            err += p;
        return err;
    });
    ASSERT_EQ(engine.load_scene_now("Play"), "");
    frames(1);
    auto* probe = engine.Find("Probe")->GetComponent<InstanceProbe>();
    auto* manager = engine.Find("GameManager")->GetComponent<game::GameManager>();
    EXPECT_EQ(probe->seen, manager);
    EXPECT_EQ(game::GameManager::instance, manager);

    ASSERT_EQ(engine.load_scene_now("Play"), "");
    auto* second = engine.Find("GameManager")->GetComponent<game::GameManager>();
    // No frame has run since the second load, so the instance must be set during loading. Removing
    // the first manager must not clear the pointer to its successor either.
    EXPECT_EQ(game::GameManager::instance, second) << "a later scene's manager overwrites it";
    engine.unload_scene();
    EXPECT_EQ(game::GameManager::instance, nullptr);
}

}  // namespace
}  // namespace gametest
