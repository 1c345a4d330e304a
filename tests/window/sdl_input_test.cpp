// SDL events into the input service: keys held across frames and quick presses inside one, the
// bound keys' axes with the controller's over them, clicks and fingers as taps, pointers and GUI
// clicks, the wheel and drags as one frame of the orbit camera's axes, what was fed (for a
// recording), and a game controller working a menu.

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
using platform::KeyCode;
using platform::window::SdlInput;

SDL_Event key_event(SDL_Keycode k, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = k;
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

class SdlInputTest : public ::testing::Test {
  protected:
    void send(const SDL_Event& e, platform::Vector2 to_gui = {1, 1}) {
        feeder.Handle(e, input, to_gui, false);
    }
    // One frame: the feeder writes, the engine's frame begins.
    platform::window::FedInput frame(double dt = 0.02) {
        platform::window::FedInput fed = feeder.Update(input, dt);
        input.BeginFrame();
        return fed;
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
    std::string unknown;
    auto keys = platform::window::parse_key_list(" W, Up ,Nope,,Space", &unknown);
    EXPECT_EQ(keys, (std::vector<SDL_Keycode>{SDLK_w, SDLK_UP, SDLK_SPACE}));
    EXPECT_EQ(unknown, "Nope");
}

TEST_F(SdlInputTest, HeldKeysLastAndAQuickPressIsOneFrame) {
    using Keys = std::vector<KeyCode>;
    send(key_event(SDLK_7, true));
    EXPECT_EQ(frame().keys, Keys{KeyCode::Alpha7});
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Alpha7));
    // Held on: pressed again for each frame, down only in the first.
    EXPECT_EQ(frame().keys, Keys{KeyCode::Alpha7});
    EXPECT_TRUE(input.GetKey(KeyCode::Alpha7));
    EXPECT_FALSE(input.GetKeyDown(KeyCode::Alpha7));
    send(key_event(SDLK_7, false));
    EXPECT_TRUE(frame().keys.empty());
    EXPECT_TRUE(input.GetKeyUp(KeyCode::Alpha7));
    EXPECT_FALSE(input.GetKey(KeyCode::Alpha7));

    // Down and up between two frames: still a press the game sees, and then released.
    send(key_event(SDLK_ESCAPE, true));
    send(key_event(SDLK_ESCAPE, false));
    EXPECT_EQ(frame().keys, Keys{KeyCode::Escape});
    EXPECT_TRUE(input.GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(frame().keys.empty());
    EXPECT_FALSE(input.GetKey(KeyCode::Escape));

    // The keyboard's Space and the controller's A hold one key: it stays held until both let go.
    SDL_Event a{};
    a.type = SDL_CONTROLLERBUTTONDOWN;
    a.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    send(a);
    send(key_event(SDLK_SPACE, true));
    send(key_event(SDLK_SPACE, false));
    frame();
    EXPECT_TRUE(input.GetKey(KeyCode::Space));
    a.type = SDL_CONTROLLERBUTTONUP;
    send(a);
    frame();
    EXPECT_FALSE(input.GetKey(KeyCode::Space));
}

TEST_F(SdlInputTest, BoundKeysDriveTheirAxesAndTheFedValuesAreWhatTheGameReads) {
    send(key_event(SDLK_w, true));
    send(key_event(SDLK_LEFT, true));
    send(key_event(SDLK_SPACE, true));
    platform::window::FedInput fed = frame(0.1);  // sensitivity 3 per second
    EXPECT_NEAR(input.GetAxis("Vertical"), 0.3f, 1e-5f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.3f, 1e-5f);
    EXPECT_NEAR(input.GetAxis("Brake"), 0.3f, 1e-5f);
    EXPECT_TRUE(input.GetKey(KeyCode::Space));
    for (const auto& [name, value] : fed.axes)
        EXPECT_EQ(input.GetAxis(name), value) << name;
    EXPECT_EQ(fed.axes.size(), 3u) << "idle axes are not written";
    send(key_event(SDLK_w, false));
    frame(0.1);  // gravity 3 per second
    EXPECT_NEAR(input.GetAxis("Vertical"), 0.0f, 1e-5f);
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.6f, 1e-5f);

    // Idle keys leave an axis that something else (the on-screen controls) set.
    send(key_event(SDLK_LEFT, false));
    frame(1);
    input.SetAxis("Vertical", 0.8f);
    frame();
    EXPECT_FLOAT_EQ(input.GetAxis("Vertical"), 0.8f);
}

TEST_F(SdlInputTest, APushedStickWinsOverTheKeysPastItsDeadZone) {
    auto stick = [&](float value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = SDL_CONTROLLER_AXIS_LEFTX;
        e.caxis.value = static_cast<Sint16>(value * 32767);
        send(e);
    };
    send(key_event(SDLK_d, true));
    stick(-0.6f);  // dead zone 0.2: half way out of it
    frame(0.1);
    EXPECT_NEAR(input.GetAxis("Horizontal"), -0.5f, 1e-3f);
    stick(0.1f);  // inside the dead zone: the key's value again
    frame(0.1);
    EXPECT_NEAR(input.GetAxis("Horizontal"), 0.6f, 1e-5f);
}

TEST_F(SdlInputTest, BindingsComeFromSettingsAndBadOnesFallBackToTheDefaults) {
    auto vertical_after_w_and_i = [&](const std::vector<const char*>& pairs) {
        platform::Settings s;
        for (const char* pair : pairs)
            EXPECT_FALSE(s.SetPair(pair)) << pair;
        SdlInput custom(s);
        Input in;
        custom.Handle(key_event(SDLK_w, true), in, {1, 1}, false);
        custom.Handle(key_event(SDLK_i, true), in, {1, 1}, false);
        custom.Update(in, 0.05);
        in.BeginFrame();
        return in.GetAxis("Vertical");
    };
    // I alone, at 10 per second.
    EXPECT_NEAR(vertical_after_w_and_i({"input.axis.Vertical=I;K", "input.sensitivity=10"}), 0.5f,
                1e-5f);
    // An unknown key name: the default bindings (W) at the default sensitivity.
    EXPECT_NEAR(vertical_after_w_and_i({"input.axis.Vertical=I,Pedal;K"}), 0.15f, 1e-5f);
}

TEST_F(SdlInputTest, ClickIsATapAndAPointerInGuiPixels) {
    // The window is twice the GUI's size: window pixels halve.
    send(mouse_button(200, 100, true), {0.5f, 0.5f});
    frame();
    ASSERT_EQ(input.pointers().size(), 1u);
    EXPECT_EQ(input.pointers()[0].id, 0);
    EXPECT_TRUE(input.pointers()[0].went_down);
    EXPECT_TRUE(input.GetKey(KeyCode::Mouse0));
    EXPECT_TRUE(input.taps().empty());  // a tap once it is let go without moving away
    send(mouse_button(202, 101, false), {0.5f, 0.5f});
    platform::window::FedInput fed = frame();
    ASSERT_EQ(input.taps().size(), 1u);
    EXPECT_FLOAT_EQ(input.taps()[0].x, 101);
    EXPECT_FLOAT_EQ(input.taps()[0].y, 50.5f);
    ASSERT_EQ(fed.taps.size(), 1u);
    EXPECT_EQ(fed.taps[0], input.taps()[0]);
    EXPECT_TRUE(input.pointers()[0].went_up);

    // Dragged away before letting go: no tap.
    send(mouse_button(10, 10, true));
    send(mouse_button(80, 10, false));
    frame();
    EXPECT_TRUE(input.taps().empty());
}

TEST_F(SdlInputTest, FingersArePointersAfterTheMouse) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 3;
    e.tfinger.x = 0.5f;
    e.tfinger.y = 0.5f;
    send(e);
    frame();
    ASSERT_EQ(input.pointers().size(), 1u);
    EXPECT_EQ(input.pointers()[0].id, 4);
    e.type = SDL_FINGERUP;
    send(e);
    frame();
    EXPECT_EQ(input.taps().size(), 1u);
}

TEST_F(SdlInputTest, WheelAndDragTurnTheOrbitCameraForOneFrame) {
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    send(wheel);
    SDL_Event drag{};
    drag.type = SDL_MOUSEMOTION;
    drag.motion.state = SDL_BUTTON_RMASK;
    drag.motion.xrel = 10;
    drag.motion.yrel = -5;
    send(drag);
    frame();
    EXPECT_NEAR(input.GetAxis("Mouse ScrollWheel"), 0.2f, 1e-5f);
    EXPECT_NEAR(input.GetAxis("Mouse X"), 1.0f, 1e-5f);
    EXPECT_NEAR(input.GetAxis("Mouse Y"), 0.5f, 1e-5f);  // up is positive
    frame();
    EXPECT_EQ(input.GetAxis("Mouse ScrollWheel"), 0.0f);
    EXPECT_EQ(input.GetAxis("Mouse X"), 0.0f);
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
            pad.Handle(ev, e.input(), {1, 1}, false);
        }
        // The press's frame, then a quiet one.
        for (int i = 0; i < 2; ++i) {
            pad.Update(e.input(), 0.02);
            e.frame(0.02);
        }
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
