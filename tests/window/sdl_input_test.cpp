// SDL events into the input service: keys go down and up once (repeats and keys of no code of
// ours are left out, a lost focus lets go of what is held), the mouse and fingers are pointers in
// GUI pixels kept on the screen, the wheel turns, and a controller's sticks, triggers and buttons
// arrive as its own raw axes and keys, let go at once when it is unplugged. What the input
// service makes of them is its own test's; here a frame shows that they arrived.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/services/input.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"
#include "platform/window/sdl_input.h"

namespace {

using platform::Input;
using platform::InputEvent;
using platform::KeyCode;
using platform::window::SdlInput;

SDL_Event key_event(SDL_Keycode k, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event mouse_button(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event mouse_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

class SdlInputTest : public ::testing::Test {
  protected:
    std::string send(const SDL_Event& e, platform::Vector2 to_gui = {1, 1}) {
        return feeder.Handle(e, input, to_gui, {1280, 720}, false);
    }
    // The events queued for the next frame, then that frame begins.
    std::vector<InputEvent> frame(double dt = 0.02) {
        std::vector<InputEvent> queued = input.pending();
        input.BeginFrame(dt);
        return queued;
    }
    platform::Settings settings;
    SdlInput feeder{settings};
    Input input;
};

TEST(SdlKeys, KeysAndBindingsByName) {
    EXPECT_EQ(platform::window::key_code_from_sdl(SDLK_w), KeyCode::W);
    EXPECT_EQ(platform::window::key_code_from_sdl(SDLK_7), KeyCode::Alpha7);
    EXPECT_EQ(platform::window::key_code_from_sdl(SDLK_ESCAPE), KeyCode::Escape);
    EXPECT_EQ(platform::window::key_code_from_sdl(SDLK_LEFT), KeyCode::LeftArrow);
    EXPECT_EQ(platform::window::key_code_from_sdl(SDLK_F5), KeyCode::None);
    EXPECT_EQ(platform::window::key_code_from_sdl_button(SDL_CONTROLLER_BUTTON_A),
              KeyCode::GamepadA);
    EXPECT_EQ(platform::window::key_code_from_sdl_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
              KeyCode::DPadLeft);
    std::string unknown;
    auto keys = platform::window::parse_key_list(" W, Up ,Nope,,Space", &unknown);
    EXPECT_EQ(keys, (std::vector<SDL_Keycode>{SDLK_w, SDLK_UP, SDLK_SPACE}));
    EXPECT_EQ(unknown, "Nope");
}

TEST_F(SdlInputTest, AKeyGoesDownOnceAndUpOnceAndALostFocusLetsGo) {
    send(key_event(SDLK_w, true));
    send(key_event(SDLK_w, true, /*repeat=*/true));
    send(key_event(SDLK_F5, true));  // no code of ours
    std::vector<InputEvent> queued = frame();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, InputEvent::Kind::KeyDown);
    EXPECT_EQ(queued[0].key, KeyCode::W);
    EXPECT_TRUE(input.GetKeyDown(KeyCode::W));
    EXPECT_TRUE(frame().empty()) << "a held key is not sent again";
    EXPECT_TRUE(input.GetKey(KeyCode::W));

    send(key_event(SDLK_a, true));
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    send(focus);
    frame();  // A went down and up before this frame: held for it
    frame();
    EXPECT_FALSE(input.GetKey(KeyCode::W));
    EXPECT_FALSE(input.GetKey(KeyCode::A));
    // Its up, coming back later, is not sent again.
    send(key_event(SDLK_w, false));
    EXPECT_TRUE(frame().empty());
}

TEST_F(SdlInputTest, TheMouseIsPointerZeroInGuiPixelsKeptOnTheScreen) {
    // The window is twice the GUI's size: window pixels halve.
    send(mouse_button(200, 100, true), {0.5f, 0.5f});
    send(mouse_motion(3000, 100), {0.5f, 0.5f});  // dragged off the right edge
    frame();
    ASSERT_EQ(input.pointers().size(), 1u);
    EXPECT_EQ(input.pointers()[0].id, 0);
    EXPECT_EQ(input.pointers()[0].press_position, (platform::Vector2{100, 50}));
    EXPECT_EQ(input.pointers()[0].position, (platform::Vector2{1280, 50}));
    EXPECT_TRUE(input.GetKey(KeyCode::Mouse0));
    send(mouse_button(3000, 100, false), {0.5f, 0.5f});
    frame();
    EXPECT_TRUE(input.pointers()[0].went_up);
    // Moving the mouse with no button held is no pointer.
    send(mouse_motion(10, 10));
    EXPECT_TRUE(frame().empty());
}

TEST_F(SdlInputTest, FingersTakeThePointerIdsAfterTheMouse) {
    auto finger = [&](Uint32 type, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = 0.5f;
        e.tfinger.y = 0.5f;
        send(e);
    };
    finger(SDL_FINGERDOWN, 1234567);  // SDL's finger ids are any number
    finger(SDL_FINGERDOWN, 42);
    frame();
    ASSERT_EQ(input.pointers().size(), 2u);
    EXPECT_EQ(input.pointers()[0].id, 1);
    EXPECT_EQ(input.pointers()[1].id, 2);
    finger(SDL_FINGERUP, 1234567);
    frame();
    EXPECT_EQ(input.taps().size(), 1u);
    finger(SDL_FINGERDOWN, 7);  // the freed id is taken again
    frame();
    EXPECT_EQ(input.pointers().back().id, 1);
}

TEST_F(SdlInputTest, TheControllerSendsRawAxesAndButtonKeysAndIsLetGoWhenUnplugged) {
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    axis.caxis.value = -32767;  // pushed up: SDL's y points down
    send(axis);
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_X;
    send(button);
    std::vector<InputEvent> queued = frame();
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].kind, InputEvent::Kind::Gamepad);
    EXPECT_EQ(queued[0].axis, platform::GamepadAxis::LeftY);
    EXPECT_FLOAT_EQ(queued[0].value, 1);
    EXPECT_TRUE(input.GetKey(KeyCode::GamepadX));
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 1);
    EXPECT_EQ(input.last_device(), platform::InputDevice::Gamepad);

    // Unplugged mid-drive: one line, and every axis and button let go by the next frame.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = index;
    send(added);
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = SDL_JoystickGetDeviceInstanceID(index);
    EXPECT_NE(send(gone).find("controller was unplugged"), std::string::npos);
    EXPECT_EQ(send(gone), "") << "once";
    frame();
    EXPECT_EQ(input.GetAxis("Vertical"), 0.0f);
    EXPECT_FALSE(input.GetKey(KeyCode::GamepadX));
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

}  // namespace

// A game controller works a menu: the pad moves the focus between buttons as the arrows do, A
// taps the focused button (as Return does), and the left trigger, not A, brakes.
TEST(SdlController, PadMovesTheFocusAndATapsTheFocusedButton) {
    platform::Engine e;
    auto& canvas = e.CreateObject("Canvas");
    canvas.AddComponent<platform::Canvas>();
    std::vector<std::string> clicks;
    for (const char* name : {"Top", "Bottom"}) {
        auto& b = e.CreateObject(name, &canvas);
        auto* rt = b.AddComponent<platform::RectTransform>();
        rt->anchoredPosition = {0, std::string(name) == "Top" ? -100.0f : 100.0f};
        b.AddComponent<platform::Button>()->AddListener(
            [&clicks, name] { clicks.push_back(name); });
    }
    e.frame(0.02);
    platform::Settings settings;
    SdlInput pad(settings);
    auto press = [&](SDL_GameControllerButton button) {
        SDL_Event ev{};
        ev.cbutton.button = static_cast<Uint8>(button);
        for (Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
            ev.type = type;
            pad.Handle(ev, e.input(), {1, 1}, {1280, 720}, false);
        }
        // The press's frame, then a quiet one.
        for (int i = 0; i < 2; ++i)
            e.frame(0.02);
    };
    auto& taps = platform::UiTaps::of(e);
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    ASSERT_NE(taps.focused(), nullptr);
    EXPECT_EQ(taps.focused()->gameObject().name(), "Top");
    press(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(taps.focused()->gameObject().name(), "Bottom");
    EXPECT_TRUE(clicks.empty());
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(clicks, std::vector<std::string>{"Bottom"});
    press(SDL_CONTROLLER_BUTTON_DPAD_UP);
    press(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Bottom", "Top"}));
    EXPECT_EQ(e.input().GetAxis("Brake"), 0.0f);
}
