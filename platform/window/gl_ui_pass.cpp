/*
 * Turns Dear ImGui draw lists into GL draw calls through one vertex array, one vertex buffer and
 * one index buffer, which the lists reuse in turn. Init has to succeed first and UploadFonts has
 * to give the atlas a texture before Warm or Draw can use it, all with the same GL context
 * current. Draw and Warm do their work between begin, which sets the state and binds the buffers,
 * and end, which puts part of it back. The buffers' byte sizes are remembered between calls, so
 * Draw remakes storage only when a list outgrows it.
 */
#include "platform/window/gl_ui_pass.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace platform::window {

namespace {

// The locations 0, 1 and 2 are the ones point_vertices fills and Init enables, so the three places
// must change together.
constexpr const char* kVertex = R"(
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_projection * vec4(a_pos.xy, 0.0, 1.0);
}
)";

constexpr const char* kFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 o_color;
void main() { o_color = v_color * texture(u_texture, v_uv.st); }
)";

// The draw calls name GL_UNSIGNED_SHORT and byte offsets are counted in ImDrawIdx, so a GUI
// library built with 32-bit indices has to stop the build here instead of drawing garbage.
static_assert(sizeof(ImDrawIdx) == 2, "the pass draws 16-bit indices");

// The bound vertex array's attributes, read from the array buffer from vertex `first` on.
void point_vertices(size_t first) {
    const auto stride = static_cast<GLsizei>(sizeof(ImDrawVert));
    // A byte offset into the buffer, passed as a pointer because that is how GL takes it. With
    // 20-byte vertices, `first` = 100 starts at byte 2000.
    const size_t at = first * sizeof(ImDrawVert);
    GL_CALL(glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(at + offsetof(ImDrawVert, pos))));
    GL_CALL(glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(at + offsetof(ImDrawVert, uv))));
    // Four bytes normalised to 0..1 for the shader: an alpha of 0x80 arrives as 128/255, about
    // 0.5.
    GL_CALL(glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                  reinterpret_cast<void*>(at + offsetof(ImDrawVert, col))));
}

}  // namespace

PictureTextures::Backend GlPictureBackend() {
    PictureTextures::Backend b;
    // Read from the context, so one must be current when the backend is made, not only when its
    // callbacks run.
    b.max_side = gl::read_capabilities().max_texture_size;
    b.upload = [](const Picture& p) -> unsigned {
        // With mipmaps: a thumbnail drawn smaller than it is stays smooth.
        return gl::upload_texture(p, {.mipmaps = true, .repeat = false});
    };
    b.release = [](unsigned tex) { gl::release_texture(tex); };
    return b;
}

GlUiPass::~GlUiPass() {
    // Nothing was made when the window failed before Init.
    if (!program_) return;
    // Deleting needs the context that Init ran in to be current still, so the pass has to go
    // before its window's context does.
    gl::release_texture(font_texture_);
    GL_CALL(glDeleteBuffers(1, &vbo_));
    GL_CALL(glDeleteBuffers(1, &ibo_));
    GL_CALL(glDeleteVertexArrays(1, &vao_));
    GL_CALL(glDeleteProgram(program_));
}

std::string GlUiPass::Init() {
    std::string error;
    program_ = gl::make_program(kVertex, kFragment, error);
    // Leaves before any buffer is generated, and program_ stays 0, which the destructor takes as
    // nothing to delete.
    if (!program_) return error;
    u_projection_ = GL_GET(glGetUniformLocation(program_, "u_projection"));
    u_texture_ = GL_GET(glGetUniformLocation(program_, "u_texture"));
    GL_CALL(glGenVertexArrays(1, &vao_));
    GL_CALL(glGenBuffers(1, &vbo_));
    GL_CALL(glGenBuffers(1, &ibo_));
    GL_CALL(glBindVertexArray(vao_));
    GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, vbo_));
    // The index buffer's binding is stored in the vertex array, so it is made while vao_ is bound.
    // That is why begin binds only the array buffer again, whose binding is not part of the vertex
    // array.
    GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_));
    for (GLuint a = 0; a < 3; ++a)
        GL_CALL(glEnableVertexAttribArray(a));
    // These pointers remain in the vertex array. With base-vertex draws they are never moved
    // again, as each draw adds its own vertex offset.
    point_vertices(0);
    GL_CALL(glBindVertexArray(0));
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "patrol_gl";
    // Commands carry a vertex offset: a list of more than 65,536 vertices (a busy minimap) keeps
    // its 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    return {};
}

void GlUiPass::UploadFonts() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // The pixels belong to the atlas, so they are not freed here.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Drops the texture of an earlier call, so the atlas can be uploaded again after its fonts
    // change.
    gl::release_texture(font_texture_);
    font_texture_ = gl::upload_texture(width, height, pixels, {.mipmaps = false, .repeat = true});
    // Commands that draw text carry this id, and Draw casts it back to the GL name.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(font_texture_)));
}

void GlUiPass::Draw(const ImDrawData& data) {
    const float fb_w = data.DisplaySize.x * data.FramebufferScale.x;
    const float fb_h = data.DisplaySize.y * data.FramebufferScale.y;
    const int fb_width = static_cast<int>(fb_w), fb_height = static_cast<int>(fb_h);
    // A minimised window can have a size of zero. Leaving here touches no GL state and keeps begin
    // from dividing by a zero width or height.
    if (fb_width <= 0 || fb_height <= 0) return;

    begin(fb_width, fb_height, data.DisplayPos.x, data.DisplayPos.y,
          data.DisplayPos.x + data.DisplaySize.x, data.DisplayPos.y + data.DisplaySize.y);

    // Clip rectangles come in GUI coordinates but the scissor wants framebuffer pixels, so each
    // corner is shifted and scaled below. Vertices need neither, as the projection does it for
    // them.
    const ImVec2 off = data.DisplayPos, scale = data.FramebufferScale;
#ifdef __EMSCRIPTEN__
    // No command starts at this value, so the first one always sets the attributes, whatever an
    // earlier frame left in the vertex array. It holds across lists because they all load into the
    // same buffer from byte 0.
    unsigned pointed = ~0u;  // the first vertex the attributes read from
#endif
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        const auto vtx_bytes = static_cast<GLsizeiptr>(list.VtxBuffer.Size) *
                               static_cast<GLsizeiptr>(sizeof(ImDrawVert));
        const auto idx_bytes = static_cast<GLsizeiptr>(list.IdxBuffer.Size) *
                               static_cast<GLsizeiptr>(sizeof(ImDrawIdx));
        // The buffers only grow here. New storage under the same buffer name leaves the attribute
        // pointers valid, and its undefined contents are filled right after.
        if (vbo_size_ < vtx_bytes) {
            vbo_size_ = vtx_bytes;
            GL_CALL(glBufferData(GL_ARRAY_BUFFER, vbo_size_, nullptr, GL_STREAM_DRAW));
        }
        if (ibo_size_ < idx_bytes) {
            ibo_size_ = idx_bytes;
            GL_CALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, ibo_size_, nullptr, GL_STREAM_DRAW));
        }
        // Each list overwrites the one before from byte 0, so a list's commands must be issued
        // before the next list is loaded.
        GL_CALL(glBufferSubData(GL_ARRAY_BUFFER, 0, vtx_bytes, list.VtxBuffer.Data));
        GL_CALL(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, idx_bytes, list.IdxBuffer.Data));
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Our draw lists hold no callbacks.
            if (cmd.UserCallback) continue;
            const ImVec2 lo{(cmd.ClipRect.x - off.x) * scale.x, (cmd.ClipRect.y - off.y) * scale.y};
            const ImVec2 hi{(cmd.ClipRect.z - off.x) * scale.x, (cmd.ClipRect.w - off.y) * scale.y};
            // An empty or inverted rectangle shows nothing, and a negative width or height would
            // be a GL error in glScissor.
            if (hi.x <= lo.x || hi.y <= lo.y) continue;
            // GL's rows count from the bottom.
            GL_CALL(glScissor(static_cast<int>(lo.x),
                              static_cast<int>(static_cast<float>(fb_height) - hi.y),
                              static_cast<int>(hi.x - lo.x), static_cast<int>(hi.y - lo.y)));
            GL_CALL(glBindTexture(GL_TEXTURE_2D,
                                  static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID()))));
            // The offset counts indices and GL wants bytes: IdxOffset 6 is byte 12.
            const auto* first_index =
                reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx)));
#ifdef __EMSCRIPTEN__
            // ES 3.0 has no base vertex: the attributes start at the command's first vertex.
            if (cmd.VtxOffset != pointed) {
                point_vertices(cmd.VtxOffset);
                pointed = cmd.VtxOffset;
            }
            GL_CALL(glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                   GL_UNSIGNED_SHORT, first_index));
#else
            GL_CALL(glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                                             GL_UNSIGNED_SHORT, first_index,
                                             static_cast<GLint>(cmd.VtxOffset)));
#endif
        }
    }
    end();
}

void GlUiPass::begin(int width, int height, float l, float t, float r, float b) {
    // Blended over what is drawn, both faces, no depth, each command cut at its rectangle.
    GL_CALL(glEnable(GL_BLEND));
    // Alpha has its own factors so that an opaque target stays opaque: source alpha 0.5 over 1
    // gives 0.5 + 1 * 0.5 = 1, where the colour's factors would give 0.75.
    GL_CALL(glBlendEquation(GL_FUNC_ADD));
    GL_CALL(
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA));
    GL_CALL(glDisable(GL_CULL_FACE));
    GL_CALL(glDisable(GL_DEPTH_TEST));
    GL_CALL(glDisable(GL_STENCIL_TEST));
#ifndef __EMSCRIPTEN__
    // ES has neither switch: its primitive restart is on a fixed index, off unless asked for,
    // and its polygons are always filled.
    GL_CALL(glDisable(GL_PRIMITIVE_RESTART));
    // Outlines elsewhere in the GL layer may be drawn as lines, and that mode would turn the GUI's
    // triangles into wires.
    GL_CALL(glPolygonMode(GL_FRONT_AND_BACK, GL_FILL));
#endif
    GL_CALL(glEnable(GL_SCISSOR_TEST));
    GL_CALL(glViewport(0, 0, width, height));

    // GUI pixels (y down) to clip space.
    const float projection[16] = {
        2.0f / (r - l),    0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1.0f, 0, (r + l) / (l - r),
        (t + b) / (b - t), 0, 1,
    };
    // The program has to be in use before its uniforms are set, as glUniform calls act on the
    // current one.
    GL_CALL(glUseProgram(program_));
    GL_CALL(glUniform1i(u_texture_, 0));
    GL_CALL(glUniformMatrix4fv(u_projection_, 1, GL_FALSE, projection));
    // A sampler object bound to unit 0 would override the filtering and wrapping set on the
    // textures themselves.
    GL_CALL(glBindSampler(0, 0));
    GL_CALL(glActiveTexture(GL_TEXTURE0));
    GL_CALL(glBindVertexArray(vao_));
    // Draw and Warm load vertices through this binding, and indices through the one vao_ brings
    // with it.
    GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, vbo_));
}

void GlUiPass::end() {
    // A scissor left on would also cut the next glClear to the last command's rectangle. Depth
    // test and face culling stay off, so a pass that needs them must turn them on itself.
    GL_CALL(glDisable(GL_SCISSOR_TEST));
    GL_CALL(glDisable(GL_BLEND));
    GL_CALL(glBindVertexArray(0));
    GL_CALL(glUseProgram(0));
}

void GlUiPass::Warm(int width, int height) {
    if (width <= 0 || height <= 0) return;
    begin(width, height, 0, 0, static_cast<float>(width), static_cast<float>(height));
    // A half-transparent triangle, so blending is really exercised, in the top left corner with
    // legs of 2 pixels.
    const ImDrawVert speck[3] = {
        {{0, 0}, {0, 0}, 0x80ffffff}, {{2, 0}, {1, 0}, 0x80ffffff}, {{0, 2}, {0, 1}, 0x80ffffff}};
    const ImDrawIdx indices[3] = {0, 1, 2};
    GL_CALL(glBufferData(GL_ARRAY_BUFFER, sizeof speck, speck, GL_STREAM_DRAW));
    GL_CALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STREAM_DRAW));
    // glBufferData has just replaced the storage, so the sizes must follow. With an old, larger
    // size Draw would skip its growth and write past the end of the buffer.
    vbo_size_ = sizeof speck;
    ibo_size_ = sizeof indices;
    // Rows count from the bottom, so at a height of 720 this is rows 718 and 719, the top two.
    GL_CALL(glScissor(0, height - 2, 2, 2));
    const uint8_t white[4] = {255, 255, 255, 255};
    const GLuint picture = gl::upload_texture(1, 1, white, {.mipmaps = false, .repeat = false});
    // UploadFonts has to come before this, or font_texture_ is still 0 and the atlas is not what
    // gets sampled.
    for (GLuint texture : {font_texture_, picture}) {
        GL_CALL(glBindTexture(GL_TEXTURE_2D, texture));
#ifdef __EMSCRIPTEN__
        GL_CALL(glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr));
#else
        GL_CALL(glDrawElementsBaseVertex(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr, 0));
#endif
    }
    gl::release_texture(picture);
    end();
}

}  // namespace platform::window
