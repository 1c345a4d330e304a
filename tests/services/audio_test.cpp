/*
 * Checks how sounds are counted, without listening to any. Audio numbers its one-shots and keeps a
 * short list of the latest, while plays of an AudioSource are counted apart from them. The button
 * test relies on that split: a click on a button runs its bound handlers, and the button's own
 * click sound then shows up as a one-shot only if no handler played something.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/engine.h"
#include "platform/services/audio.h"
#include "platform/services/log.h"
#include "platform/ui/ui.h"
#include "tests/support/numbered.h"

namespace {

using platform::Audio;
using platform::AudioSource;
using platform::Button;

TEST(AudioOneShots, NumberedFromOneAndOnlyTheRecentOnesKept) {
    Audio audio;
    audio.PlayOneShot("");  // no clip: nothing to play
    EXPECT_EQ(audio.one_shots(), 0u);
    // Eight more than the list holds, so clips 1 to 8 fall out and the oldest one left is number
    // 9, "c9", while one_shots() still counts them all.
    const int total = int(Audio::kRecentOneShots) + 8;
    for (int i = 1; i <= total; ++i)
        audio.PlayOneShot(test_support::Numbered("c", i), 0.5f);
    EXPECT_EQ(audio.one_shots(), uint64_t(total));
    ASSERT_EQ(audio.recent_one_shots().size(), Audio::kRecentOneShots);
    EXPECT_EQ(audio.recent_one_shots().front().number, 9u);
    EXPECT_EQ(audio.recent_one_shots().front().clip, "c9");
    EXPECT_EQ(audio.recent_one_shots().back().number, uint64_t(total));
    EXPECT_FLOAT_EQ(audio.recent_one_shots().back().volume, 0.5f);
}

// A button's click sounds once, unless a handler played a sound of its own or the tap was not
// taken; the debug log is left alone.
TEST(ButtonClickSound, ClicksUnlessAHandlerPlayedOrTheTapWasRefused) {
    struct Case {
        const char* name;
        const char* handler;  // bound to the source; empty: no binding
        bool interactable;
        uint64_t one_shots;
        int plays;
    };
    // Stop reaches the source but plays nothing, so the button still clicks; only Play takes the
    // place of the click.
    const Case cases[] = {
        {"plain button", "", true, 1, 0},
        {"handler plays a source", "Play", true, 0, 1},
        {"handler stops a source", "Stop", true, 1, 0},
        {"not interactable", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        platform::Engine engine;
        platform::GameObject& speaker = engine.CreateObject("Speaker");
        auto* src = speaker.AddComponent<AudioSource>();
        src->clip = "menu_click";
        platform::GameObject& o = engine.CreateObject("Btn");
        auto* b = o.AddComponent<Button>();
        b->interactable = c.interactable;
        // The name is tested for its first character: an empty one leaves onClick without a
        // binding.
        if (*c.handler) {
            platform::ButtonBinding binding;
            binding.target = &speaker;
            binding.component = "AudioSource";
            binding.handler = c.handler;
            b->onClick.push_back(binding);
        }
        engine.frame(0.02);
        // Counted after the frame, so that lines logged during set-up are not blamed on the click.
        const size_t log_lines = engine.log().lines().size();
        // Click() reports whether the tap was taken, which here depends on interactable alone and
        // not on what the handler did.
        EXPECT_EQ(b->Click(), c.interactable) << c.name;
        EXPECT_EQ(engine.audio().one_shots(), c.one_shots) << c.name;
        EXPECT_EQ(engine.audio().plays(), c.plays) << c.name;
        // back() needs an entry, so the clip is looked at only in rows that expect a one-shot.
        if (c.one_shots) {
            EXPECT_EQ(engine.audio().recent_one_shots().back().clip, "click");
        }
        EXPECT_EQ(engine.log().lines().size(), log_lines) << c.name;
    }
}

}  // namespace
