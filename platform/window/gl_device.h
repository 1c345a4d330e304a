#pragma once
// The one door to GL (internal to the window layer). Every GL call of the window is made in the
// three files of this layer: this one (the context's capabilities, programs, the texture
// uploader, reading the frame back), gl_renderer.cpp (the 3D pass) and gl_ui_pass.cpp (the UI,
// the immediate GUI and the overlay, as the GUI library's draw lists). No other file includes GL.
//
// In debug builds every call goes through GL_CALL, which asks glGetError after it and stops the
// program on an error, naming the call and its place: a wrong enum or a stale object is a
// programmer's mistake. Release builds make the bare call.
//
// Frame-wide GPU work (fences, programs built ahead) belongs here, beside the programs and the
// uploader, so that both passes share it.
//
// Two targets: desktop GL 3.3 core through libepoxy, and in the browser WebGL 2 (OpenGL ES 3.0).
// The shaders are one source for both, behind the target's version header (kShaderHeader); what
// ES lacks (polygon modes, base instances, primitive restart as a switch) is asked of
// Capabilities.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/services/picture.h"

namespace platform::window::gl {

// Stops with a message when GL has recorded an error; `call` is the call's text.
void check_error(const char* call, const char* file, int line);

#ifdef NDEBUG
#define GL_CALL(call) call
#else
#define GL_CALL(call) (call, ::platform::window::gl::check_error(#call, __FILE__, __LINE__))
#endif

// A call's result, checked like GL_CALL.
template <class T>
T checked(T value, [[maybe_unused]] const char* call, [[maybe_unused]] const char* file,
          [[maybe_unused]] int line) {
#ifndef NDEBUG
    check_error(call, file, line);
#endif
    return value;
}
#define GL_GET(call) ::platform::window::gl::checked((call), #call, __FILE__, __LINE__)

// How a texture is sampled.
struct Sampling {
    bool mipmaps = false;  // trilinear through mipmaps (else linear)
    bool repeat = false;   // coordinates wrap (else clamp to the edge)
};

// What the context offers, read once it is current.
struct Capabilities {
    int version = 0;             // 33 for 3.3; 30 for ES 3.0
    bool es = false;             // OpenGL ES (WebGL 2)
    bool base_instance = false;  // GL 4.2 or ARB_base_instance
    bool polygon_mode = false;   // glPolygonMode: outlines drawn as lines (not in ES)
    int max_texture_size = 0;
};
Capabilities read_capabilities();

#ifdef __EMSCRIPTEN__
inline constexpr int kRequiredVersion = 30;
inline constexpr const char* kRequiredName = "WebGL 2";
// Every stage starts with this: the version, and the precision ES asks a fragment stage to name.
inline constexpr const char* kShaderHeader =
    "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
inline constexpr int kRequiredVersion = 33;
inline constexpr const char* kRequiredName = "OpenGL 3.3";
inline constexpr const char* kShaderHeader = "#version 330 core\n";
#endif

// A program from one vertex and one fragment stage (each without its #version line: the target's
// kShaderHeader goes first), or 0 with `error` set.
GLuint make_program(const std::string& vertex, const std::string& fragment, std::string& error);

// The one texture uploader: RGBA8 rows top to bottom, as pictures hold them. Returns 0 when GL
// makes no texture.
GLuint upload_texture(int width, int height, const uint8_t* rgba, Sampling sampling);
inline GLuint upload_texture(const Picture& picture, Sampling sampling) {
    return upload_texture(picture.width, picture.height, picture.rgba.data(), sampling);
}
void release_texture(GLuint texture);

// At most `depth` frames queued to GL. After each frame's commands (once it is presented) a
// fence goes in; with more than `depth` frames unfinished, the oldest is waited for. A driver
// that never blocks on its own swap (an offscreen surface, no vsync) would otherwise take frames
// faster than it draws them, and hold each one's commands and memory until it does.
class FrameFences {
  public:
    explicit FrameFences(size_t depth = 2) : depth_(depth > 0 ? depth : 1) {}
    ~FrameFences();
    FrameFences(const FrameFences&) = delete;
    FrameFences& operator=(const FrameFences&) = delete;

    // The frame's commands are all issued.
    void end_frame();
    // Frames issued and not known to be finished (at most `depth` after end_frame).
    size_t in_flight() const { return count_; }

  private:
    static constexpr size_t kMaxDepth = 4;
    size_t depth_;
    GLsync fences_[kMaxDepth + 1] = {};  // a ring, oldest at first_
    size_t first_ = 0, count_ = 0;
};

// The back buffer of `width` x `height`, top row first, opaque.
Picture read_back_buffer(int width, int height);
// Waits for every GL command so far.
void finish();

}  // namespace platform::window::gl
