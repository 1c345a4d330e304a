// Prompts that name the control the player has: the last device used picks the text, and the
// keys named follow the bindings of the input settings.

#include <gtest/gtest.h>

#include <string>

#include "gameplay/device_prompt.h"
#include "mission_fixture.h"
#include "platform/services/settings.h"

namespace missions_test {
namespace {

using platform::KeyCode;

class DevicePromptTest : public MissionWorld {
  protected:
    // Settings and bindings have to be in place before this call: StartScene runs the first frame,
    // and the label is already expected to hold the right text when it returns.
    void Build() {
        platform::GameObject& o = engine.CreateObject("Prompt");
        label = o.AddComponent<platform::Text>();
        prompt = o.AddComponent<game::DevicePrompt>();
        // A name in braces stands for the control bound to it. The minus sign asks for the key of
        // the axis's negative side, so {-Horizontal} comes out as A.
        prompt->keys = "Press {Fire1} to fire, {-Horizontal} to steer left.";
        prompt->gamepad = "Press {Fire1} to fire.";
        prompt->touch = "Tap the fire button.";
        StartScene();
    }
    platform::Text* label = nullptr;
    game::DevicePrompt* prompt = nullptr;
};

TEST_F(DevicePromptTest, TheLastDeviceUsedPicksTheText) {
    engine.settings().Set("app.desktop", "true");
    Build();
    EXPECT_EQ(label->text, "Press F to fire, A to steer left.") << "before any input, on a desktop";
    engine.input().PointerDown(1, {10, 10});
    engine.frame(kDt);
    EXPECT_EQ(label->text, "Tap the fire button.");
    // The test has the pointer go down and queues no release, yet the stick still wins: the latest
    // input decides, not what is still down.
    engine.input().Queue(platform::InputEvent::OfGamepad(platform::GamepadAxis::LeftX, 0.9f));
    engine.frame(kDt);
    EXPECT_EQ(label->text, "Press X to fire.");
    engine.input().Hold(KeyCode::W);
    engine.frame(kDt);
    EXPECT_EQ(label->text, "Press F to fire, A to steer left.");
}

TEST_F(DevicePromptTest, KeysFollowTheBindingsAndAPhoneStartsWithTouch) {
    platform::Settings s;
    // SetPair gives a false value on success. The binding holds a key and a pad button together,
    // so one {Fire1} reads Left Ctrl or RB depending on the device asked for.
    ASSERT_FALSE(s.SetPair("input.axis.Fire1=LeftControl,GamepadRightShoulder;"));
    ASSERT_EQ(engine.input().Configure(s), "");
    Build();
    EXPECT_EQ(label->text, "Tap the fire button.");
    EXPECT_EQ(prompt->TextFor(platform::InputDevice::Keyboard, engine.input()),
              "Press Left Ctrl to fire, A to steer left.");
    EXPECT_EQ(prompt->TextFor(platform::InputDevice::Gamepad, engine.input()), "Press RB to fire.");
    // An unbound name turns into a question mark, while a brace without its partner is copied as
    // it stands.
    prompt->keys = "Press {Jump} or {Fire1";  // unbound, and not closed
    EXPECT_EQ(prompt->TextFor(platform::InputDevice::Keyboard, engine.input()),
              "Press ? or {Fire1");
}

}  // namespace
}  // namespace missions_test
