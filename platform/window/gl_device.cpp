#include "platform/window/gl_device.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform::window::gl {

namespace {

const char* error_name(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        default:
            return "an unknown GL error";
    }
}

GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = GL_GET(glCreateShader(kind));
    GL_CALL(glShaderSource(s, 1, &source, nullptr));
    GL_CALL(glCompileShader(s));
    GLint ok = 0;
    GL_CALL(glGetShaderiv(s, GL_COMPILE_STATUS, &ok));
    if (!ok) {
        char log[1024] = {};
        GL_CALL(glGetShaderInfoLog(s, sizeof log, nullptr, log));
        error = std::string("shader does not compile: ") + log;
        GL_CALL(glDeleteShader(s));
        return 0;
    }
    return s;
}

}  // namespace

void check_error(const char* call, const char* file, int line) {
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return;
    std::fprintf(stderr, "%s:%d: %s gave %s\n", file, line, call, error_name(e));
    std::abort();
}

Capabilities read_capabilities() {
    Capabilities c;
#ifdef __EMSCRIPTEN__
    // A WebGL 2 context is ES 3.0 (the page asks for nothing less).
    c.version = 30;
    c.es = true;
#else
    c.version = epoxy_gl_version();
    c.base_instance = c.version >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");
    c.polygon_mode = true;
#endif
    GLint most = 0;
    GL_CALL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most));
    c.max_texture_size = most > 0 ? most : 4096;
    return c;
}

GLuint make_program(const std::string& vertex, const std::string& fragment, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, (kShaderHeader + vertex).c_str(), error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, (kShaderHeader + fragment).c_str(), error);
    if (!f) {
        GL_CALL(glDeleteShader(v));
        return 0;
    }
    GLuint p = GL_GET(glCreateProgram());
    GL_CALL(glAttachShader(p, v));
    GL_CALL(glAttachShader(p, f));
    GL_CALL(glLinkProgram(p));
    GL_CALL(glDeleteShader(v));
    GL_CALL(glDeleteShader(f));
    GLint ok = 0;
    GL_CALL(glGetProgramiv(p, GL_LINK_STATUS, &ok));
    if (!ok) {
        char log[1024] = {};
        GL_CALL(glGetProgramInfoLog(p, sizeof log, nullptr, log));
        error = std::string("shaders do not link: ") + log;
        GL_CALL(glDeleteProgram(p));
        return 0;
    }
    return p;
}

GLuint upload_texture(int width, int height, const uint8_t* rgba, Sampling sampling) {
    GLuint t = 0;
    GL_CALL(glGenTextures(1, &t));
    GL_CALL(glBindTexture(GL_TEXTURE_2D, t));
    GL_CALL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL_CALL(glPixelStorei(GL_UNPACK_ROW_LENGTH, 0));
    // Picture rows run top to bottom; GL's v runs bottom to top, so v = 0 is the picture's foot.
    GL_CALL(glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         rgba));
    if (sampling.mipmaps) GL_CALL(glGenerateMipmap(GL_TEXTURE_2D));
    GL_CALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                            sampling.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR));
    GL_CALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
    const GLint wrap = sampling.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    GL_CALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap));
    GL_CALL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap));
    return t;
}

void release_texture(GLuint texture) {
    if (texture) GL_CALL(glDeleteTextures(1, &texture));
}

Picture read_back_buffer(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GL_CALL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    GL_CALL(glReadBuffer(GL_BACK));
    GL_CALL(glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data()));
    // GL's rows come bottom-up; pictures run top to bottom.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = p.rgba.data() + static_cast<size_t>(y) * row;
        uint8_t* b = p.rgba.data() + static_cast<size_t>(height - 1 - y) * row;
        std::copy(a, a + row, tmp.data());
        std::copy(b, b + row, a);
        std::copy(tmp.begin(), tmp.end(), b);
    }
    for (size_t i = 3; i < p.rgba.size(); i += 4)
        p.rgba[i] = 255;  // the frame is opaque whatever the blending left in alpha
    return p;
}

void finish() {
    GL_CALL(glFinish());
}

FrameFences::~FrameFences() {
    for (size_t i = 0; i < count_; ++i)
        GL_CALL(glDeleteSync(fences_[(first_ + i) % (kMaxDepth + 1)]));
}

void FrameFences::end_frame() {
#ifdef __EMSCRIPTEN__
    // A page never runs ahead of its display: the browser shows each frame once the frame's call
    // returns, before it calls the next (and WebGL waits on no fence with a time-out).
#else
    const size_t depth = std::min(depth_, kMaxDepth);
    GLsync fence = GL_GET(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    if (fence) {
        fences_[(first_ + count_) % (kMaxDepth + 1)] = fence;
        ++count_;
    }
    while (count_ > depth) {
        GLsync oldest = fences_[first_];
        // A second at a time, flushing so the fence itself reaches the driver; a driver that
        // never signals (a lost device) is given up on after a few.
        for (int tries = 0; tries < 5; ++tries) {
            const GLenum r = GL_GET(
                glClientWaitSync(oldest, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64{1'000'000'000}));
            if (r != GL_TIMEOUT_EXPIRED) break;
        }
        GL_CALL(glDeleteSync(oldest));
        first_ = (first_ + 1) % (kMaxDepth + 1);
        --count_;
    }
#endif
}

}  // namespace platform::window::gl
