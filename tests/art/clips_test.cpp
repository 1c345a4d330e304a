#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "platform/services/clips.h"

namespace {

using platform::Clip;

float peak(const Clip& c) {
    float p = 0;
    for (float s : c.samples)
        p = std::max(p, std::fabs(s));
    return p;
}
// The largest step between two neighbouring samples inside the clip.
float largest_step(const Clip& c) {
    float d = 0;
    for (size_t i = 1; i < c.samples.size(); ++i)
        d = std::max(d, std::fabs(c.samples[i] - c.samples[i - 1]));
    return d;
}

TEST(AudioClips, EveryClipIsAudibleInRangeAndAsLongAsItsUseAllows) {
    struct Case {
        const char* name;
        double min_seconds, max_seconds;
        bool loops;
    };
    const Case cases[] = {
        {"click", 0.01, 0.1, false},
        {"engine", 0.5, 4, true},
        {"siren", 1, 4, true},
        // Shorter than the 2 s before a completion pauses the audio.
        {"level_complete", 0.5, 1.9, false},
        {"game_over", 0.5, 3, false},
    };
    ASSERT_EQ(platform::ClipNames().size(), std::size(cases));
    for (const Case& c : cases) {
        auto clip = platform::SynthesiseClip(c.name, 44100);
        ASSERT_TRUE(clip) << c.name;
        EXPECT_EQ(clip->rate, 44100);
        EXPECT_GE(clip->seconds(), c.min_seconds) << c.name;
        EXPECT_LE(clip->seconds(), c.max_seconds) << c.name;
        EXPECT_GT(peak(*clip), 0.1f) << c.name;
        EXPECT_LE(peak(*clip), 1.0f) << c.name;
        if (c.loops) {
            // The join from the last sample to the first is no bigger a step than the clip's own.
            const float join = std::fabs(clip->samples.front() - clip->samples.back());
            EXPECT_LE(join, largest_step(*clip) * 1.01f) << c.name << " clicks at its loop point";
        } else {
            EXPECT_LT(std::fabs(clip->samples.back()), 0.02f) << c.name << " ends in a step";
        }
    }
}

TEST(AudioClips, UnknownNamesAndUnusableRatesGiveNothing) {
    EXPECT_FALSE(platform::SynthesiseClip("button_click", 44100));
    EXPECT_FALSE(platform::SynthesiseClip("click", 0));
    EXPECT_FALSE(platform::SynthesiseClip("click", -44100));
    EXPECT_EQ(platform::SynthesiseAllClips(48000).size(), platform::ClipNames().size());
    EXPECT_EQ(platform::SynthesiseClip("click", 48000)->rate, 48000);
}

// Every clip a shipped scene names, on an audio source or as a menu's click, is one the game
// synthesises: a misspelt name would play as silence.
TEST(AudioClips, EveryClipNamedInTheShippedScenesExists) {
    std::vector<std::string> named;
    auto walk = [&](auto& self, const nlohmann::json& j) -> void {
        if (j.is_object()) {
            if (j.value("type", "") == "AudioSource" && j.contains("clip"))
                named.push_back(j["clip"].get<std::string>());
            if (j.contains("BtnClickClip")) named.push_back(j["BtnClickClip"].get<std::string>());
        }
        if (j.is_structured())
            for (const auto& v : j)
                self(self, v);
    };
    namespace fs = std::filesystem;
    for (const auto& f :
         fs::recursive_directory_iterator(fs::path(app::default_assets_dir()) / "scenes")) {
        if (f.path().extension() != ".json") continue;
        std::ifstream in(f.path());
        walk(walk, nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true));
    }
    EXPECT_GE(named.size(), 5u) << "the cars, the panels and the menus carry sounds";
    for (const std::string& clip : named)
        EXPECT_TRUE(platform::SynthesiseClip(clip, 44100)) << clip;
}

}  // namespace
