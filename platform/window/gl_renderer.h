#pragma once
// The 3D pass of the GL layer (gl_device.h). Owns every GL object of the pass in one place: the
// stock meshes' buffers, the instance buffer, the programs and the materials' textures. It draws
// a DrawList and reads nothing else.

#include "platform/window/gl_device.h"

#include <array>
#include <string>
#include <vector>

#include "platform/window/draw_list.h"
#include "platform/window/stock_meshes.h"

namespace platform::window {

class GlRenderer {
  public:
    GlRenderer() = default;
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Builds the GL objects in the current context; `textures_dir` holds NAME.png pictures.
    // Returns an error text on failure.
    std::string Init(const std::string& textures_dir);
    // Clears and draws `list` into the bound framebuffer of `width` x `height` pixels, the fader
    // on top.
    void Draw(const DrawList& list, int width, int height);
    // Draws, into the bound framebuffer, a speck with every program in every state a list can
    // ask for (each pass, textured or not, in the fog or not; the fader), so that a driver that
    // builds its shaders' machine code at first use (Mesa's software rasteriser, per program and
    // state) does it here, before the first frame is shown, and not in a frame of play.
    void Warm(int width, int height);

  private:
    struct Mesh {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei index_count = 0;
        // Without polygon modes: the faces' edges, each once, drawn as lines for outlines.
        GLuint line_ibo = 0;
        GLsizei line_index_count = 0;
    };
    GLuint texture(const DrawList& list, int index);
    // The frame's steps, in order.
    void upload_instances(const DrawList& list);
    void set_frame_uniforms(const DrawList& list);
    void draw_batches(const DrawList& list);
    void draw_fader(const DrawList& list);
    // Points the instance attributes of the bound vertex array at the instance buffer from
    // instance `first` on.
    void point_instances(size_t first);

    // The lit program in four builds, without and with a texture, without and with the fog: a
    // software rasteriser runs both sides of a branch, so a build must not hold what its batches
    // do not need (the texture fetch, the per-pixel distance).
    struct Program {
        GLuint id = 0;
        GLint viewproj = -1, camera = -1, fog = -1, fog_color = -1, lit = -1, tex = -1;
        int lit_now = -1;  // the value u_lit holds (-1: not set yet)
    };
    std::array<Program, 4> programs_{};  // by (textured ? 1 : 0) + (fogged ? 2 : 0)
    GLuint fader_program_ = 0, fader_vao_ = 0;
    GLuint instance_vbo_ = 0;
    size_t instance_capacity_ = 0;
    std::array<std::array<Mesh, kDetailLevels>, 6> meshes_{};  // by stock mesh and detail level
    // With base instances (GL 4.2 or ARB_base_instance) each vertex array reads its instances
    // from the start of the buffer and a draw says where its batch begins; without, the
    // instance attributes are pointed anew for every batch.
    bool base_instance_ = false;
    bool polygon_mode_ = false;  // outlines can be drawn as lines
    std::vector<std::pair<const Batch*, size_t>>
        order_;  // batches in drawing order, first instance
    GLint u_fader_color_ = -1;
    std::string textures_dir_;
    std::vector<GLuint> textures_;  // by the list's texture index; 0: not readable (colour only)
    std::vector<bool> textures_tried_;
    // While warming: every texture is this one, sampled as materials' are.
    GLuint warm_texture_ = 0;
};

}  // namespace platform::window
