// GL calls are checked in debug builds: after a call GL refuses the program stops, naming the
// call and its place; after a call GL takes it goes on. The check itself runs in every build; a
// debug build checks it through GL_CALL too. Each case runs in a child of its own, on a context
// of SDL's offscreen driver and Mesa's software renderer (the parent never loads the driver).

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/window/gl_device.h"

namespace {

namespace gl = platform::window::gl;

// A current GL 3.3 core context on an offscreen window, or exit status 3 when there is none.
void make_context() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::_Exit(3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window =
        SDL_CreateWindow("gl check", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) std::_Exit(3);
}

class GlCheck : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(GlCheck, AfterACallGlRefusedTheProgramStopsNamingTheCallAndItsPlace) {
    EXPECT_DEATH(
        {
            make_context();
            glEnable(GLenum{0x1234});
            gl::check_error("glEnable(0x1234)", "here.cpp", 7);
        },
        "here\\.cpp:7: glEnable\\(0x1234\\) gave GL_INVALID_ENUM");
    // A stale object, after a call GL took: the error named is the refused call's.
    EXPECT_DEATH(
        {
            make_context();
            glEnable(GL_BLEND);
            gl::check_error("glEnable(GL_BLEND)", "here.cpp", 8);
            glBindTexture(GL_TEXTURE_2D, 987654);
            gl::check_error("glBindTexture(GL_TEXTURE_2D, 987654)", "here.cpp", 9);
        },
        "here\\.cpp:9: glBindTexture\\(GL_TEXTURE_2D, 987654\\) gave GL_INVALID_OPERATION");
}

TEST_F(GlCheck, AfterCallsGlTookTheProgramGoesOn) {
    EXPECT_EXIT(
        {
            make_context();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            gl::check_error("glBlendFunc", "here.cpp", 10);
            const bool on = glIsEnabled(GL_BLEND) == GL_TRUE;
            gl::check_error("glIsEnabled", "here.cpp", 11);
            std::_Exit(on ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GlCheck, ADebugBuildChecksEveryCallThroughTheMacros) {
#ifdef NDEBUG
    GTEST_SKIP() << "a build without debug checks makes the bare calls";
#else
    EXPECT_DEATH(
        {
            make_context();
            GL_CALL(glEnable(GLenum{0x1234}));
        },
        "gl_check_test\\.cpp:[0-9]+: glEnable\\(GLenum\\{0x1234\\}\\) gave GL_INVALID_ENUM");
    EXPECT_DEATH(
        {
            make_context();
            std::_Exit(GL_GET(glIsEnabled(GLenum{0x1234})) == GL_TRUE ? 0 : 1);
        },
        "glIsEnabled\\(GLenum\\{0x1234\\}\\) gave GL_INVALID_ENUM");
    EXPECT_EXIT(
        {
            make_context();
            GL_CALL(glEnable(GL_BLEND));
            std::_Exit(GL_GET(glIsEnabled(GL_BLEND)) == GL_TRUE ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
