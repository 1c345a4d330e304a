/*
 * Checks how a mixer turns a series of AudioState snapshots into samples, and how such a snapshot
 * is read from a live engine. The mixer tests write their states by hand and alternate apply,
 * which says what should sound now, with mix, which produces the next stretch and moves every
 * playing sound on by it. Because the clips are tiny and their values known, the output shows
 * which sounds are heard and how far each has got. The last test needs no mixer: it reads the same
 * engine twice and compares the snapshots.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/audio.h"
#include "platform/window/audio_mixer.h"

namespace {

using platform::Clip;
using platform::window::AudioMixer;
using platform::window::AudioState;
using platform::window::SourceState;

// Clips at the mixer's own rate, so that one output sample is one clip sample at pitch 1.
constexpr int kRate = 1000;

Clip constant(size_t n, float v) {
    Clip c;
    c.rate = kRate;
    c.samples.assign(n, v);
    return c;
}
// 0, 0.01, 0.02, ...: a sample's value tells where in the clip the mixer is.
Clip ramp(size_t n) {
    // With 50 samples the values stop at 0.49, so a position reads straight off the output: 0.11
    // means sample 11. Sample 0 is itself silent, so nonzero() does not count it.
    Clip c;
    c.rate = kRate;
    for (size_t i = 0; i < n; ++i)
        c.samples.push_back(float(i) / 100);
    return c;
}

AudioMixer mixer() {
    AudioMixer::ClipMap clips;
    clips.emplace("half", constant(10, 0.5f));
    clips.emplace("loud", constant(10, 0.9f));
    clips.emplace("ramp", ramp(50));
    return AudioMixer(kRate, std::move(clips));
}

// The default key makes sources from successive calls the same sound to the mixer. A state holding
// several sources at once must give each its own key.
SourceState source(const char* clip, int play_count = 1, bool loop = false, float pitch = 1,
                   float volume = 1, uint64_t key = 7) {
    // The fields are filled by position, and their order differs from the parameters': volume
    // comes before pitch here.
    return {key, clip, volume, pitch, loop, play_count};
}
AudioState with(std::vector<SourceState> sources, bool paused = false) {
    AudioState s;
    s.paused = paused;
    s.sources = std::move(sources);
    return s;
}
// Each call takes up where the last one ended, so a test's expected values depend on all the
// samples mixed before.
std::vector<float> mix(AudioMixer& m, int n) {
    std::vector<float> out(size_t(n), -5.0f);  // every sample must be written
    m.mix(out.data(), n);
    return out;
}
int nonzero(const std::vector<float>& v) {
    int n = 0;
    for (float x : v)
        n += std::fabs(x) > 1e-6f;
    return n;
}

TEST(AudioMixer, LengthFollowsLoopAndPitch) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        bool loop;
        float pitch;
        int sounding;  // of 40 samples of a 10-sample clip
    };
    // The count is the clip's length divided by the pitch, rounded up: at the cap of 4 the mixer
    // reads positions 0, 4 and 8, so 3 samples sound. At the floor of 0.05, 40 samples cover only
    // 2 of the clip's 10. A NaN pitch plays as 1.
    for (const Case& c :
         {Case{false, 1, 10}, Case{false, 2, 5}, Case{false, 0.5f, 20}, Case{true, 1, 40},
          Case{true, 3, 40}, Case{false, nan, 10}, Case{false, 100, 3} /* pitch capped at 4 */,
          Case{false, -2, 40} /* pitch floored at 0.05: still playing */}) {
        AudioMixer m = mixer();
        m.apply(with({source("half", 1, c.loop, c.pitch)}));
        const std::vector<float> out = mix(m, 40);
        EXPECT_EQ(nonzero(out), c.sounding) << "loop " << c.loop << " pitch " << c.pitch;
        // A new sound starts at full level, with no fade-in.
        EXPECT_FLOAT_EQ(out[0], 0.5f);
    }
}

// At kRate a fade-out lasts this many samples.
constexpr int kFade = int(AudioMixer::kFadeSeconds * kRate);

TEST(AudioMixer, ContinuesOnSamePlayCountRestartsOnNewPlayAndFadesOutWhenGone) {
    ASSERT_EQ(kFade, 5);
    AudioMixer m = mixer();
    m.apply(with({source("ramp", 1)}));
    mix(m, 10);
    m.apply(with({source("ramp", 1)}));  // the next frame, same play
    EXPECT_NEAR(mix(m, 1)[0], 0.10f, 1e-6f) << "carries on where it was";

    m.apply(with({source("ramp", 2)}));  // Play called again
    // Eleven samples are already mixed, so the old sound stands at 0.11 and the new one adds 0.
    // Five samples later the fade is over and the new one alone gives 0.05.
    const std::vector<float> restart = mix(m, kFade + 1);
    EXPECT_NEAR(restart[0], 0.11f, 1e-6f) << "the old sound fading out, the new one at 0";
    EXPECT_NEAR(restart[kFade], 0.05f, 1e-6f) << "then only the new one, from its start";

    // The play count stays at 2, so the clip's name alone must trigger the change. Looping matters
    // for the next step: 6 of the 10 samples are used here, and the 4 left would not fill a
    // 5-sample fade.
    m.apply(with({source("half", 2, true)}));  // the clip was changed while playing
    EXPECT_FLOAT_EQ(mix(m, kFade + 1)[kFade], 0.5f);

    m.apply(with({}));  // stopped, deactivated or destroyed
    const std::vector<float> gone = mix(m, 20);
    // The fade runs 0.5, 0.4, 0.3, 0.2, 0.1.
    EXPECT_EQ(nonzero(gone), kFade);
    EXPECT_FLOAT_EQ(gone[0], 0.5f);
    EXPECT_FLOAT_EQ(gone[kFade - 1], 0.1f) << "a falling ramp, not a crack";
    m.apply(with({}));
    EXPECT_EQ(m.sounding(), 0);
    EXPECT_EQ(nonzero(mix(m, 20)), 0);
}

TEST(AudioMixer, AFinishedClipStaysSilentUntilPlayedAgain) {
    AudioMixer m = mixer();
    m.apply(with({source("half", 1)}));
    EXPECT_EQ(nonzero(mix(m, 30)), 10);
    // The source is still listed with the same play count, so the mixer has to remember that this
    // play has ended rather than start it afresh.
    m.apply(with({source("half", 1)}));
    EXPECT_EQ(nonzero(mix(m, 30)), 0);
    m.apply(with({source("half", 2)}));
    EXPECT_EQ(nonzero(mix(m, 30)), 10);
}

TEST(AudioMixer, PauseHoldsEverySoundWhereItIsAndDropsNewOneShots) {
    AudioMixer m = mixer();
    m.apply(with({source("ramp", 1, true)}));
    mix(m, 3);
    AudioState paused = with({source("ramp", 1, true)}, true);
    paused.one_shots.push_back({"loud", 1});
    m.apply(paused);
    // Pausing cuts to silence at once, without the fade-out tail a stopped sound leaves.
    EXPECT_EQ(nonzero(mix(m, 25)), 0);
    EXPECT_EQ(m.sounding(), 0);
    m.apply(with({source("ramp", 1, true)}));
    const std::vector<float> out = mix(m, 2);
    EXPECT_NEAR(out[0], 0.03f, 1e-6f) << "resumes at the held place";
    EXPECT_NEAR(out[1], 0.04f, 1e-6f) << "and the one-shot of the pause is not heard";
}

TEST(AudioMixer, OneShotsVolumesAndTheSumStayInRange) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    AudioMixer m = mixer();
    // Only two parts are heard: 0.5 * 0.5 from the first source and 0.5 * 0.2 from the one-shot.
    // Unknown clip names add nothing and do not disturb the rest.
    AudioState s = with({source("half", 1, false, 1, 0.5f, 1), source("half", 1, false, 1, nan, 2),
                         source("nosuchclip", 1, true, 1, 1, 3)});
    s.one_shots.push_back({"half", 0.2f});
    s.one_shots.push_back({"nosuchclip", 1});
    m.apply(s);
    EXPECT_NEAR(mix(m, 1)[0], 0.25f + 0.1f, 1e-6f) << "volumes scale; a bad one is silent";

    m = mixer();
    // Together with the one-shot the sum is 3 * 0.9 = 2.7, well past full scale.
    AudioState loud = with({source("loud", 1, false, 1, 1, 1), source("loud", 1, false, 1, 1, 2)});
    loud.one_shots.push_back({"loud", 1});
    m.apply(loud);
    EXPECT_FLOAT_EQ(mix(m, 1)[0], 1.0f) << "clipped, not wrapped";

    // A one-shot plays to its end across frames with no source left, then is gone.
    m = mixer();
    AudioState once;
    once.one_shots.push_back({"half", 1});
    m.apply(once);
    EXPECT_EQ(nonzero(mix(m, 4)), 4);
    m.apply(AudioState{});
    // Four of the ten samples were heard before, so six remain.
    EXPECT_EQ(nonzero(mix(m, 20)), 6);
    m.apply(AudioState{});
    EXPECT_EQ(m.sounding(), 0);
}

TEST(AudioState, ReadsPlayingSourcesOfActiveObjectsAndNewOneShotsOnly) {
    platform::Engine engine;
    auto source_on = [&](const char* name, const char* clip) {
        auto* s = engine.CreateObject(name).AddComponent<platform::AudioSource>();
        s->clip = clip;
        s->loop = true;
        s->volume = 0.25f;
        s->pitch = 1.5f;
        return s;
    };
    platform::AudioSource* playing = source_on("Playing", "engine");
    platform::AudioSource* stopped = source_on("Stopped", "engine");
    platform::AudioSource* hidden = source_on("Hidden", "siren");
    platform::AudioSource* off = source_on("Off", "siren");
    platform::AudioSource* no_clip = source_on("NoClip", "");
    // All five are played, so what leaves four of them out is their state or, for the last, the
    // empty clip name.
    for (auto* s : {playing, stopped, hidden, off, no_clip})
        s->Play();
    stopped->Stop();
    hidden->gameObject().SetActive(false);
    off->set_enabled(false);
    engine.audio().PlayOneShot("click");
    engine.audio().set_paused(true);
    engine.frame(0.02);

    uint64_t seen = 0;
    AudioState s = platform::window::read_audio_state(engine, seen);
    EXPECT_TRUE(s.paused);
    ASSERT_EQ(s.sources.size(), 1u);
    EXPECT_EQ(s.sources[0].clip, "engine");
    EXPECT_TRUE(s.sources[0].loop);
    EXPECT_FLOAT_EQ(s.sources[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(s.sources[0].pitch, 1.5f);
    EXPECT_EQ(s.sources[0].play_count, 1);
    // The one-shot is reported although the engine is paused; dropping it is left to the mixer.
    ASSERT_EQ(s.one_shots.size(), 1u);
    EXPECT_EQ(s.one_shots[0].clip, "click");
    // The caller keeps this count between reads, and it is what stops the second read from
    // returning the click again.
    EXPECT_EQ(seen, 1u);

    AudioState again = platform::window::read_audio_state(engine, seen);
    EXPECT_TRUE(again.one_shots.empty()) << "a one-shot is handed over once";
    // The key must stay the same from read to read, or the mixer would take a continuing sound for
    // a new one.
    EXPECT_EQ(again.sources[0].key, s.sources[0].key);
    EXPECT_EQ(playing->play_count(), 1) << "reading changes nothing";
    EXPECT_EQ(engine.audio().one_shots(), 1u);
}

}  // namespace
