// Keys bound to axes: the defaults from the settings, and the way an axis follows its keys.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/services/input.h"
#include "platform/services/settings.h"

namespace {

using platform::KeyCode;

// These tests check how key bindings are read from settings and how an axis value moves towards
// the keys held. This helper feeds the same held keys to Update for a number of 0.02-second frames
// and returns the last "Vertical" value. The axes object keeps its position between calls, so a
// second call carries on where the first stopped. With zero frames, or no such axis, the result is
// 0.
float vertical_after(platform::KeyAxes& axes, const std::set<KeyCode>& held, int frames) {
    float v = 0;
    for (int i = 0; i < frames; ++i)
        for (auto& [name, value] : axes.Update(held, 0.02))
            if (name == "Vertical") v = value;
    return v;
}

TEST(KeyAxes, TheDefaultSettingsBindTheDrivingAxes) {
    platform::Settings settings;
    std::string error;
    auto axes = platform::KeyAxes::FromSettings(settings, error);
    ASSERT_TRUE(axes) << error;
    std::map<std::string, std::pair<std::vector<KeyCode>, std::vector<KeyCode>>> bound;
    for (const auto& b : axes->bindings())
        bound[b.axis] = {b.positive, b.negative};
    using V = std::vector<KeyCode>;
    // Vectors compare in order, so the order of keys within a binding is checked too. An axis that
    // was never bound yields an empty pair here and fails the comparison.
    EXPECT_EQ(bound["Vertical"],
              std::make_pair(V{KeyCode::W, KeyCode::UpArrow, KeyCode::DPadUp},
                             V{KeyCode::S, KeyCode::DownArrow, KeyCode::DPadDown}));
    EXPECT_EQ(bound["Horizontal"],
              std::make_pair(V{KeyCode::D, KeyCode::RightArrow, KeyCode::DPadRight},
                             V{KeyCode::A, KeyCode::LeftArrow, KeyCode::DPadLeft}));
    // Fire has keys of its own, apart from the brake.
    EXPECT_EQ(bound["Brake"], std::make_pair(V{KeyCode::Space}, V{}));
    EXPECT_EQ(bound["Fire1"],
              std::make_pair(V{KeyCode::F, KeyCode::LeftControl, KeyCode::GamepadX}, V{}));
    EXPECT_EQ(axes->follow().sensitivity, 3.0f);
    EXPECT_EQ(axes->follow().gravity, 3.0f);
    EXPECT_TRUE(axes->follow().snap);
}

TEST(KeyAxes, BadBindingsAndRatesNameTheirKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"input.axis.Vertical=W,Pedal;S", "input.axis.Vertical: unknown key 'Pedal'"},
        {"input.axis.Brake=Space", "input.axis.Brake: takes \"POSITIVE KEYS;NEGATIVE KEYS\""},
        {"input.sensitivity=0", "input.sensitivity: takes a positive number"},
        {"input.gravity=fast", "input.gravity: takes a positive number"},
    };
    for (auto [pair, message] : cases) {
        // Set as it stands, past the settings' own checks, so the bindings' reader sees it.
        platform::Settings settings;
        // The text is split at its first '=': the setting's name goes before it, the value after.
        const std::string_view text(pair);
        settings.Set(std::string(text.substr(0, text.find('='))),
                     std::string(text.substr(text.find('=') + 1)));
        std::string error;
        EXPECT_FALSE(platform::KeyAxes::FromSettings(settings, error)) << pair;
        // The message is looked for anywhere in the error, so wording around it may vary.
        EXPECT_NE(error.find(message), std::string::npos) << pair << ": " << error;
    }
}

TEST(KeyAxes, AnAxisRisesAtItsSensitivityFallsAtItsGravityAndSnapsWhenTurned) {
    struct Case {
        const char* what;
        platform::AxisFollow follow;
        std::set<KeyCode> first;
        int first_frames;
        std::set<KeyCode> then;
        int then_frames;
        float expected;
    };
    // Each frame moves the value by rate times 0.02, so at rate 3 five frames give 0.3. Turning
    // from 1 with snap starts again at 0 and reaches -0.3; without snap it only falls to 0.7. In
    // the last case 10 a second reaches 1 in five frames, then 1 a second takes off 0.1.
    const Case cases[] = {
        {"rises 3 a second", {}, {KeyCode::W}, 5, {}, 0, 0.3f},
        {"stops at 1", {}, {KeyCode::UpArrow}, 100, {}, 0, 1.0f},
        {"falls back 3 a second", {}, {KeyCode::W}, 100, {}, 10, 0.4f},
        {"rests at 0", {}, {KeyCode::W}, 100, {}, 100, 0.0f},
        {"both directions cancel", {}, {KeyCode::W}, 100, {KeyCode::W, KeyCode::S}, 5, 0.7f},
        {"snaps through 0 when turned", {}, {KeyCode::W}, 100, {KeyCode::S}, 5, -0.3f},
        {"without snap, turns at its rate",
         {3, 3, false},
         {KeyCode::W},
         100,
         {KeyCode::S},
         5,
         0.7f},
        {"its own rates", {10, 1, true}, {KeyCode::W}, 5, {}, 5, 0.9f},
    };
    for (const Case& c : cases) {
        platform::KeyAxes axes({{"Vertical", {KeyCode::W, KeyCode::UpArrow}, {KeyCode::S}}},
                               c.follow);
        float v = vertical_after(axes, c.first, c.first_frames);
        // Skipped when there is no second phase, since a run of zero frames would replace the
        // result with 0.
        if (c.then_frames) v = vertical_after(axes, c.then, c.then_frames);
        // The tolerance absorbs rounding that builds up over many small float steps.
        EXPECT_NEAR(v, c.expected, 1e-5) << c.what;
    }
}

}  // namespace
