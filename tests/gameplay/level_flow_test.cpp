// The end of a level: the unlock rule at its boundaries, which panel shows, the first report
// deciding the outcome, the delayed audio pause and interstitial in scaled time, the rewarded
// video's callback, and the three ways out of the scene.

#include "gameplay/gameplay_fixture.h"
#include "platform/services/audio.h"
#include "platform/services/settings.h"

namespace gametest {
namespace {

// Adds a way to reach running play. Tests that need to change the scene before its first frame
// call `build` directly instead.
class FlowTest : public GameplayTest {
  protected:
    // The scene started and the briefing closed: play runs at scale 1.
    void play(int level, int unlock) {
        build(level, unlock);
        frames(1);
        // The manager's start leaves time at 0, and this scene has no briefing whose closing would
        // release it. Without this line the delays measured in scaled time would not advance.
        engine.set_timeScale(1);
    }
};

TEST_F(FlowTest, UnlockRuleAndPanelsAcrossTheLevelRange) {
    struct Case {
        int level, unlock;
        // The expected value of the stored unlock after completion, equal to `unlock` where
        // nothing may change.
        int unlock_after;
        bool complete_panel, last_panel, next_button;
    };
    // The unlock rises by one only when the level equals it and is below 10: 3 with 3 gives 4,
    // while 2 with 5 stays 5 and 10 with 10 stays 10. There is no lower bound, so -3 with -3 gives
    // -2. The next button follows the upper limit alone and shows for every level below 10, even
    // where neither end panel appears.
    const Case cases[] = {
        {1, 1, 2, true, false, true},     {3, 3, 4, true, false, true},
        {2, 5, 5, true, false, true},     {9, 9, 10, true, false, true},
        {10, 10, 10, false, true, false}, {10, 9, 9, false, true, false},
        {0, 0, 1, false, false, true},    {11, 11, 11, false, false, false},
        {11, 3, 3, false, false, false},  {-3, -3, -2, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " unlock " + std::to_string(c.unlock));
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        const int rewarded = ads("rewarded");
        play(c.level, c.unlock);
        gm->LevelComplete();
        EXPECT_EQ(progress().LevelUnlock(), c.unlock_after);
        // Where the unlock does not change, no save is required, so the flushed copy is checked
        // only after a rise.
        if (c.unlock_after != c.unlock) {
            EXPECT_EQ(store().flushed["levelUnlock"], c.unlock_after) << "saved at once";
        }
        EXPECT_FALSE(gm->pnGamePlay->activeSelf());
        EXPECT_EQ(gm->pnLevelComplete->activeSelf(), c.complete_panel);
        EXPECT_EQ(gm->aaaa->activeSelf(), c.last_panel);
        EXPECT_EQ(gm->nextButton->activeSelf(), c.next_button);
        EXPECT_EQ(ads("rewarded"), rewarded + 1);
    }
}

TEST_F(FlowTest, RepeatedCompletionActsOnce) {
    play(3, 3);
    gm->LevelComplete();
    gm->LevelComplete();
    // Frames pass before the third call, so the guard has to last beyond the frame of the first
    // completion.
    frames(5);
    gm->LevelComplete();
    EXPECT_EQ(logged("Level Complete Fun"), 1);
    EXPECT_EQ(logged("Level Complete"), 1);
    EXPECT_EQ(ads("rewarded"), 1);
    EXPECT_EQ(progress().LevelUnlock(), 4);
}

TEST_F(FlowTest, AudioPausesTwoSecondsOfScaledTimeAfterCompletion) {
    play(5, 5);
    gm->LevelComplete();
    engine.set_timeScale(0);  // as the goals of some levels do right after completing
    // Ten seconds at scale 0 must not count towards the delay. Afterwards 1.98 seconds still fall
    // short of 2, and one more frame reaches it.
    seconds(10);
    EXPECT_FALSE(engine.audio().paused());
    engine.set_timeScale(1);
    seconds(1.98);
    EXPECT_FALSE(engine.audio().paused());
    frames(1);
    EXPECT_TRUE(engine.audio().paused());
}

TEST_F(FlowTest, GameOverAfterCompletionOnlyLogs) {
    play(2, 2);
    gm->LevelComplete();
    gm->GameOver();
    gm->GameOver();
    // Three seconds are longer than the two-second delay of the game-over interstitial, so a count
    // of 0 means that none was scheduled.
    seconds(3);
    EXPECT_EQ(logged("Game Over Fun"), 1);
    // The flag is set even though the level was already completed, so `isOver` alone does not say
    // that the game-over panel was shown.
    EXPECT_TRUE(gm->isOver);
    EXPECT_FALSE(gm->pnGameOver->activeSelf());
    EXPECT_TRUE(gm->pnLevelComplete->activeSelf());
    EXPECT_EQ(ads("interstitial"), 0);
}

TEST_F(FlowTest, CompletionAfterGameOverOnlyLogs) {
    play(4, 4);
    gm->GameOver();
    EXPECT_TRUE(gm->pnGameOver->activeSelf());
    EXPECT_FALSE(gm->pnGamePlay->activeSelf());
    seconds(1.98);
    EXPECT_EQ(ads("interstitial"), 0);
    frames(1);
    EXPECT_EQ(ads("interstitial"), 1);
    // The first log line still appears, but the call stops there. Level 4 equals the unlock, so a
    // completion that went through would have raised it to 5.
    gm->LevelComplete();
    seconds(3);
    EXPECT_EQ(logged("Level Complete Fun"), 1);
    EXPECT_EQ(logged("Level Complete"), 0);
    EXPECT_EQ(progress().LevelUnlock(), 4);
    EXPECT_FALSE(gm->pnLevelComplete->activeSelf());
    EXPECT_EQ(ads("rewarded"), 0);
    // Three seconds have passed since the late completion, more than its two-second audio delay,
    // so no audio pause was scheduled.
    EXPECT_FALSE(engine.audio().paused());
}

TEST_F(FlowTest, RewardedCallbackWritesToTheAdMessagesAndChangesNothing) {
    for (bool completes : {true, false}) {
        SCOPED_TRACE(completes ? "watched" : "skipped");
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        engine.settings().Set("ads.rewarded_completes", completes ? "true" : "false");
        // Messages remain from the previous round, so the new one is found by comparing sizes.
        const size_t messages = engine.ads().displayed_messages().size();
        play(6, 6);
        gm->LevelComplete();
        // Completing a level writes to the log itself, so the lines are counted after that call
        // and before the video closes.
        const size_t lines = engine.log().lines().size();
        // The wait is taken from the setting plus a small margin, so it ends just after the
        // simulated video closes.
        seconds(engine.settings().GetDouble("ads.rewarded_seconds") + 0.1);
        const auto& shown = engine.ads().displayed_messages();
        ASSERT_EQ(shown.size(), messages + 1);
        EXPECT_EQ(shown.back(), std::string("Closed rewarded from: Simulated -> Completed ") +
                                    (completes ? "True" : "False"));
        EXPECT_EQ(engine.log().lines().size(), lines) << "nothing on the debug log";
        // The 7 comes from completing level 6 and is the same whether the video was watched or
        // skipped.
        EXPECT_EQ(progress().LevelUnlock(), 7);
        EXPECT_EQ(progress().Level(), 6);
    }
}

TEST_F(FlowTest, RewardedVideoClosingAfterTheSceneWasLeftCallsNothing) {
    play(1, 1);
    gm->LevelComplete();
    // Replay leaves the scene while the video is still open. The manager that would have received
    // the callback is gone with it, so no message may appear.
    gm->btn_Replay();
    seconds(10);
    EXPECT_EQ(engine.scene_name(), "LoadingScene");
    EXPECT_TRUE(engine.ads().displayed_messages().empty());
}

TEST_F(FlowTest, NextRaisesTheLevelBelowTheLastAndKeepsTheLast) {
    for (auto [level, after] : {std::pair{3, 4}, {9, 10}, {10, 10}, {11, 11}, {0, 1}}) {
        SCOPED_TRACE("level " + std::to_string(level));
        engine.unload_scene();
        game::Preferences::DropInstanceForTests();
        // The unlock is fixed at 10 in every round, so the results depend on the level alone: 9
        // goes to 10, 10 and 11 stay, and 0 goes to 1.
        play(level, 10);
        engine.set_timeScale(0);
        gm->btn_Next();
        EXPECT_EQ(progress().Level(), after);
        if (after != level) {
            EXPECT_EQ(store().flushed["level"], after) << "saved at once";
        }
        EXPECT_TRUE(gm->pnPleaseWait->activeSelf());
        EXPECT_EQ(engine.pending_scene(), "LoadingScene");
        EXPECT_EQ(engine.timeScale(), 0.0f) << "the loading scene restores it";
        frames(1);  // the load replaces this scene
    }
}

TEST_F(FlowTest, ReplayKeepsTheLevel) {
    play(4, 4);
    gm->btn_Replay();
    EXPECT_EQ(progress().Level(), 4);
    EXPECT_TRUE(gm->pnPleaseWait->activeSelf());
    EXPECT_EQ(engine.pending_scene(), "LoadingScene");
}

TEST_F(FlowTest, MenuRestoresTimeAndLeavesHalfASecondLater) {
    play(2, 2);
    // The pause leaves the scale at 0, so the 1 read below must have been set by the menu button.
    gm->btn_pause();
    gm->btn_MainMenu();
    EXPECT_EQ(engine.timeScale(), 1.0f);
    EXPECT_TRUE(gm->pnPleaseWait->activeSelf());
    // The load is held back for half a second: at 0.48 nothing is pending, and the next frame
    // requests the menu.
    seconds(0.48);
    EXPECT_EQ(engine.pending_scene(), "");
    frames(1);
    EXPECT_EQ(engine.pending_scene(), "MainMenu");
}

TEST_F(FlowTest, WithoutALevelManagerNothingUnlocksAndNextStays) {
    build(3, 3);
    // The level manager has to go before the first frame, because that is when the gameplay
    // manager looks for it. Level and unlock are both 3, which would otherwise unlock level 4.
    engine.DestroyImmediate(lm_host);
    frames(1);
    gm->LevelComplete();
    EXPECT_EQ(progress().LevelUnlock(), 3);
    EXPECT_FALSE(gm->nextButton->activeSelf());
    gm->btn_Next();
    EXPECT_EQ(progress().Level(), 3);
}

}  // namespace
}  // namespace gametest
