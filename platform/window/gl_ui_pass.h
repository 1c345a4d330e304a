#pragma once
// The UI pass of the GL layer (gl_device.h): the GUI library's draw data, which holds the
// canvases, the immediate GUI's pass and the overlay, drawn over the 3D pass; and the font atlas
// as a texture. Triangles in window pixels, alpha-blended, each command cut at its clip
// rectangle, textured by the command's texture (the font atlas or a picture's).

#include <string>

#include "platform/window/gl_device.h"
#include "platform/window/ui_draw.h"

struct ImDrawData;

namespace platform::window {

// The UI's pictures as textures in the current context (linear, clamped at the edges), at most
// its largest texture size on a side.
PictureTextures::Backend GlPictureBackend();

class GlUiPass {
  public:
    GlUiPass() = default;
    ~GlUiPass();
    GlUiPass(const GlUiPass&) = delete;
    GlUiPass& operator=(const GlUiPass&) = delete;

    // Builds the program and buffers in the current context and tells the current GUI context
    // what this renderer handles. Returns an error text on failure.
    std::string Init();
    // Uploads the current GUI context's font atlas (after its fonts are added) and hands the
    // texture to the atlas.
    void UploadFonts();
    // Draws into the bound framebuffer.
    void Draw(const ImDrawData& data);
    // Draws a speck with each kind of texture the pass samples (the font atlas, a picture), so
    // that a driver that builds shaders at first use does it now (see GlRenderer::Warm).
    void Warm(int width, int height);

  private:
    // The pass's state and program for a framebuffer of `width` x `height` showing the GUI
    // rectangle from (left, top) to (right, bottom).
    void begin(int width, int height, float left, float top, float right, float bottom);
    void end();
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, font_texture_ = 0;
    GLint u_projection_ = -1, u_texture_ = -1;
    GLsizeiptr vbo_size_ = 0, ibo_size_ = 0;
};

}  // namespace platform::window
