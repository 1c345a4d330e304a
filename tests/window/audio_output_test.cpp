// The SDL output without a real device: no audio driver at all, and SDL's dummy driver (a
// device that takes samples and plays nothing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/core/engine.h"
#include "platform/services/audio.h"
#include "platform/window/audio_output.h"

namespace {

// SDL picks its driver from an environment variable when audio starts, so a test sets it before
// open. TearDown runs even after a failed ASSERT and clears it, which keeps the choice from
// reaching later tests in the process.
class AudioOutputTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }
    platform::Engine engine;
};

TEST_F(AudioOutputTest, WithoutADeviceOpenSaysSoInOneLineAndTheGameGoesOnSilent) {
    // A name SDL does not know makes open fail even on a machine with a sound card.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    platform::window::AudioOutput output;
    std::string error;
    EXPECT_FALSE(output.open(error));
    EXPECT_FALSE(output.is_open());
    EXPECT_NE(error.find("audio"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;

    auto* src = engine.CreateObject("Car").AddComponent<platform::AudioSource>();
    src->clip = "engine";
    src->Play();
    engine.audio().PlayOneShot("click");
    engine.frame(0.02);
    output.update(engine);  // nothing to play into, and no harm
    engine.frame(0.02);
    EXPECT_EQ(output.samples_played(), 0u);
    // The source's playing state belongs to the engine and does not depend on a device.
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(AudioOutputTest, AnUnknownClipIsNamedOnceOnTheErrorStream) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::window::AudioOutput output;
    std::string error;
    ASSERT_TRUE(output.open(error)) << error;
    auto* known = engine.CreateObject("Car").AddComponent<platform::AudioSource>();
    known->clip = "engine";
    known->loop = true;
    known->Play();
    auto* unknown = engine.CreateObject("Horn").AddComponent<platform::AudioSource>();
    unknown->clip = "horn";
    // Looping keeps the source playing, so the unknown name comes up in update after update.
    unknown->loop = true;
    unknown->Play();

    // Capture starts after open, so only what the frames and updates print is compared.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i) {
        engine.frame(0.02);
        output.update(engine);
    }
    // The same name now arrives as a one-shot, which must not bring a second message.
    engine.audio().PlayOneShot("horn");
    engine.frame(0.02);
    output.update(engine);
    const std::string err = testing::internal::GetCapturedStderr();
    // Comparing the whole text also shows that the known clip is not reported.
    EXPECT_EQ(err, "audio: no clip named \"horn\"; it plays as silence\n");
    EXPECT_EQ(known->clip, "engine");
    EXPECT_EQ(unknown->play_count(), 1) << "the output changes nothing";
}

}  // namespace
