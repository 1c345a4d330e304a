// Level content and the briefing: which root and spawn the level uses, the test override,
// out-of-range levels, the briefing's texts and prompt, and what opening and closing it do to
// game time.

#include "gameplay/gameplay_fixture.h"
#include "platform/ui/ui.h"

namespace gametest {
namespace {

// Builds a level manager with ten hidden roots and ten spawns, or a briefing with ten texts, and
// checks what they do with the stored level number. The builders write the "level" key before
// adding the component and run no frame, so a test can still set fields and then let frames(1) act
// on them. Tests that loop over levels unload the scene and drop the preferences instance first,
// then build afresh. Results are read back from active flags, transforms, texts, the log and the
// engine's time scale.
class ContentTest : public GameTest {
  protected:
    game::LevelManager& manager(int level) {
        store().values["level"] = level;
        platform::GameObject& host = make("LevelManager");
        auto* lm = host.AddComponent<game::LevelManager>();
        // Level n sits at index n - 1 in both lists. Spawn n stands at (n, 0, 2) with a yaw of 10n
        // degrees, so a pose tells which spawn was taken: level 3 gives (3, 0, 2) and 30 degrees.
        for (int n = 1; n <= 10; ++n) {
            platform::GameObject& root = make("Level" + std::to_string(n));
            // Roots start hidden, so one found active after the frame was switched on during it.
            root.SetActive(false);
            lm->Levels.push_back(&root);
            platform::GameObject& spawn = make("Spawn" + std::to_string(n));
            spawn.transform().set_position({1.0f * n, 0, 2});
            spawn.transform().set_eulerAngles({0, 10.0f * n, 0});
            lm->playerSpawns.push_back(&spawn);
        }
        player = &make("Player");
        lm->Player = player;
        return *lm;
    }
    // Gives the number of the single active root, 0 when none is active and -1 when several are.
    // Once found is nonzero a further active root turns it into -1, where it stays.
    int active_root(game::LevelManager& lm) {
        int found = 0;
        for (int n = 1; n <= 10; ++n)
            if (lm.Levels[n - 1]->activeSelf()) found = found ? -1 : n;
        return found;
    }
    // Null until manager() runs, and replaced by every call to it.
    platform::GameObject* player = nullptr;
};

TEST_F(ContentTest, ActivatesOnlyTheStoredLevelsRootAndLogsIt) {
    for (int level : {1, 6, 10}) {
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        game::LevelManager& lm = manager(level);
        frames(1);
        EXPECT_EQ(active_root(lm), level);
        EXPECT_EQ(lm.curLevel, level);
        // This loop does not clear the log; three different level numbers keep each count at one.
        EXPECT_EQ(logged("level " + std::to_string(level)), 1);
    }
}

TEST_F(ContentTest, TestOverrideStoresAndPlaysItsLevel) {
    game::LevelManager& lm = manager(7);
    lm.testLevel = true;
    lm.testLevelNum = 4;
    frames(1);
    EXPECT_EQ(active_root(lm), 4);
    // Reads flushed rather than values, where manager() put the 7, so the override has to have
    // been saved.
    EXPECT_EQ(store().flushed["level"], 4);
    EXPECT_EQ(logged("level 4"), 1);
}

TEST_F(ContentTest, PlayerTakesTheSpawnPoseOnlyWhenRespawnIsOn) {
    for (bool respawn : {false, true}) {
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        game::LevelManager& lm = manager(3);
        lm.respawnPlayer = respawn;
        // A place that matches no spawn, set before the frame so that staying put and being moved
        // look different.
        player->transform().set_position({50, 0, 0});
        frames(1);
        if (respawn) {
            EXPECT_EQ(player->transform().position(), platform::Vector3(3, 0, 2));
            EXPECT_NEAR(player->transform().eulerAngles().y, 30, 1e-3);
        } else {
            EXPECT_EQ(player->transform().position(), platform::Vector3(50, 0, 0));
        }
    }
}

TEST_F(ContentTest, LevelOutsideTheListIndexesNothingAndSaysSoOnce) {
    // One below the range, one above it and a negative number; as indexes they would be -1, 10 and
    // -4.
    for (int level : {0, 11, -3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine.unload_scene();
        // The total number of lines is checked below, so lines of the previous round must go.
        engine.log().clear();
        game::Preferences::DropInstanceForTests();
        game::LevelManager& lm = manager(level);
        // Respawn is on so that the spawn list, too, would be used if the range were not checked.
        lm.respawnPlayer = true;
        frames(1);
        EXPECT_EQ(active_root(lm), 0);
        EXPECT_EQ(player->transform().position(), platform::Vector3(0, 0, 0));
        EXPECT_EQ(logged("LevelManager: level " + std::to_string(level) +
                         " is outside 1 to 10; no level content switched on"),
                  1);
        EXPECT_EQ(logged("level " + std::to_string(level)), 1);
        // Exactly the warning and the usual level line, nothing more.
        EXPECT_EQ(engine.log().lines().size(), 2u);
    }
}

class BriefingTest : public GameTest {
  protected:
    // Wires the panel, prompt and text by hand. Both objects start hidden, so what is visible
    // after the first frame was opened by the component.
    game::MissionUI& briefing(int level) {
        store().values["level"] = level;
        platform::GameObject& host = make("MissionUI");
        auto* ui = host.AddComponent<game::MissionUI>();
        panel = &make("panelMission");
        panel->SetActive(false);
        prompt = &make("gameobje");
        prompt->SetActive(false);
        text = make("txtMission").AddComponent<platform::Text>();
        // A marker that no mission text equals; it shows whether the text was left alone.
        text->text = "scene text";
        ui->panelMission = panel;
        ui->gameobje = prompt;
        ui->txtMission = text;
        for (int n = 1; n <= 10; ++n)
            ui->missions.push_back("mission " + std::to_string(n));
        return *ui;
    }
    // Set anew by each briefing() call, so read them only after the latest one.
    platform::GameObject *panel = nullptr, *prompt = nullptr;
    platform::Text* text = nullptr;
};

TEST_F(BriefingTest, ShowsTheLevelsTextAndThePromptOnLevelsThreeSixNine) {
    for (int level = 1; level <= 10; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        briefing(level);
        frames(1);
        EXPECT_TRUE(panel->activeSelf());
        // Compared for all ten levels, so a prompt appearing on one of the other seven fails as
        // well.
        EXPECT_EQ(prompt->activeSelf(), level == 3 || level == 6 || level == 9);
        EXPECT_EQ(text->text, "mission " + std::to_string(level));
    }
}

TEST_F(BriefingTest, OutOfRangeLevelShowsThePanelWithTheScenesText) {
    for (int level : {0, 11}) {
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        briefing(level);
        frames(1);
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_FALSE(prompt->activeSelf());
        EXPECT_EQ(text->text, "scene text");
        EXPECT_EQ(logged("MissionUI: no briefing for level " + std::to_string(level)), 1);
    }
}

TEST_F(BriefingTest, ClosingRunsTimeEvenAfterAPauseAndOpeningFreezesIt) {
    game::MissionUI& ui = briefing(2);
    // Time is already stopped before the briefing opens. Closing must therefore set the scale to
    // 1, not put back the value it found.
    engine.set_timeScale(0);
    frames(1);
    ui.btnCloseBriefing();
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(engine.timeScale(), 1.0f);
    ui.btnOpenBriefing();
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(engine.timeScale(), 0.0f);
    ui.btnCloseBriefing();
    EXPECT_EQ(engine.timeScale(), 1.0f);
}

TEST_F(BriefingTest, YesAndNoBothOnlyCloseThePrompt) {
    for (bool yes : {true, false}) {
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        game::MissionUI& ui = briefing(6);
        frames(1);
        // Stopped after the opening frame, so an answer that started time would show as a scale of
        // 1.
        engine.set_timeScale(0);
        yes ? ui.yes() : ui.no();
        EXPECT_FALSE(prompt->activeSelf());
        EXPECT_TRUE(panel->activeSelf());
        EXPECT_EQ(engine.timeScale(), 0.0f);
    }
}

TEST_F(BriefingTest, TheBriefingAndItsPromptShareTheScreenAndAReopenedBriefingResumes) {
    game::MissionUI& ui = briefing(3);
    auto* brief = panel->AddComponent<platform::RectTransform>();
    brief->sizeDelta = {760, 480};
    auto* question = prompt->AddComponent<platform::RectTransform>();
    // Together the pair is 480 + 12 + 150 = 642 high, so on a screen 720 high the briefing starts
    // at 39 and the question at 531.
    question->sizeDelta = {760, 150};
    auto* label = make("Label").AddComponent<platform::Text>();
    label->text = "Start";
    ui.txtClose = label;
    const platform::Rect screen{0, 0, 1280, 720};
    // Places the rectangle again on each call, so it reflects the layout after the latest button.
    auto top = [&](platform::RectTransform* rt) { return rt->Place(screen).y; };
    frames(1);
    // One panel: the briefing above, the question just below it, the pair in the middle.
    EXPECT_FLOAT_EQ(top(brief), (720 - 642) / 2.0f);
    EXPECT_FLOAT_EQ(top(question), top(brief) + 480 + 12);
    EXPECT_FLOAT_EQ(brief->Place(screen).center().x, 640);
    // Started with the question open: it goes to the top, under the HUD's buttons.
    ui.btnCloseBriefing();
    EXPECT_FLOAT_EQ(top(question), 104);
    // Closing leaves the label alone; it changes when the briefing is opened again.
    EXPECT_EQ(label->text, "Start");
    // Opened again in play: the pair once more, and its button resumes.
    ui.btnOpenBriefing();
    EXPECT_FLOAT_EQ(top(question), top(brief) + 480 + 12);
    EXPECT_EQ(label->text, "Resume");
    // The question answered: the briefing alone, in the middle.
    ui.yes();
    // With the question gone the height is 480, and (720 - 480) / 2 = 120.
    EXPECT_FLOAT_EQ(top(brief), 120);
}

}  // namespace
}  // namespace gametest
