/*
 * Draws a DrawList with instanced GL calls. Init builds the shader programs and uploads the stock
 * meshes, and must succeed before anything is drawn. Each Draw then clears the frame, copies the
 * instances into one shared buffer, sets the camera and fog on every program, issues one draw per
 * non-empty batch and lays the fader on top. The upload step fills order_, which pairs a batch
 * with the index of its first instance, and the batch loop reads it back, so the two must run in
 * that order on an unchanged list. Textures are loaded the first time a batch asks for them.
 */
#include "platform/window/gl_renderer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/picture.h"
#include "platform/window/stock_meshes.h"

namespace platform::window {

namespace {

// Both stages are built four times: with TEXTURED defined or not, and FOG defined or not (the
// shapes wholly short of the fog do without it).
//
// Flat shading, the low-poly look: each face is lit once, in the vertex stage, from its own
// normal (the stock meshes store it on the vertex that ends each of the face's triangles, and a
// `flat` output takes that vertex's value), turned towards the camera so that two-sided shapes are
// lit on the side seen. One sun and a cool ambient light. Fog thickens with the distance from the
// camera, measured per pixel from the interpolated offset (a per-vertex fog would go wrong across
// the long ground and road pieces).
constexpr const char* kVertex = R"(
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 8) in vec3 a_normal;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_color;
layout(location = 7) in vec4 i_uv;
uniform mat4 u_viewproj;
uniform vec3 u_camera;
uniform int u_lit;
#ifdef FOG
out vec3 v_eye;
#endif
flat out vec4 v_color;
#ifdef TEXTURED
out vec2 v_uv;
#endif
void main() {
    vec4 w = mat4(i_m0, i_m1, i_m2, i_m3) * vec4(a_pos, 1.0);
    vec3 rgb = i_color.rgb;
    if (u_lit != 0) {
        // Normals go through the model's cofactor matrix (its inverse transpose up to a scale,
        // which the normalising drops); the sign is settled by facing the camera.
        vec3 x = i_m0.xyz, y = i_m1.xyz, z = i_m2.xyz;
        vec3 n = mat3(cross(y, z), cross(z, x), cross(x, y)) * a_normal;
        if (dot(n, u_camera - w.xyz) < 0.0) n = -n;
        n = normalize(n);
        vec3 to_sun = normalize(vec3(0.35, 0.85, -0.4));
        vec3 light = vec3(0.46, 0.5, 0.58) + vec3(0.58, 0.56, 0.52) * max(dot(n, to_sun), 0.0);
        rgb = min(rgb * light, vec3(1.0));
    }
    v_color = vec4(rgb, i_color.a);
#ifdef FOG
    v_eye = w.xyz - u_camera;
#endif
#ifdef TEXTURED
    v_uv = a_uv + i_uv.xy;
#endif
    gl_Position = u_viewproj * w;
}
)";

// FOG and TEXTURED must be defined alike in both stages, since they decide which inputs exist
// here. Fog running from 50 to 150 arrives as u_fog = (50, 0.01), so a pixel 100 away gives (100 -
// 50) * 0.01 = 0.5 and takes half the fog colour. Only rgb is mixed: a see-through shape keeps its
// alpha in the fog.
constexpr const char* kFragment = R"(
flat in vec4 v_color;
#ifdef FOG
in vec3 v_eye;
uniform vec2 u_fog;  // where it starts, 1 / its depth
uniform vec3 u_fog_color;
#endif
#ifdef TEXTURED
in vec2 v_uv;
uniform sampler2D u_tex;
#endif
out vec4 o_color;
void main() {
    vec4 base = v_color;
#ifdef TEXTURED
    base *= texture(u_tex, v_uv);
#endif
#ifdef FOG
    float fog = clamp((length(v_eye) - u_fog.x) * u_fog.y, 0.0, 1.0);
    base.rgb = mix(base.rgb, u_fog_color, fog);
#endif
    o_color = base;
}
)";

// One triangle larger than the screen, made from the vertex number alone with no buffer: vertices
// 0, 1 and 2 land at (-1, -1), (3, -1) and (-1, 3), and the part inside the clip square covers it
// whole.
constexpr const char* kFaderVertex = R"(
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 3.0 : -1.0, (gl_VertexID & 2) != 0 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kFaderFragment = R"(
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";

// The edges of a triangle list as a line list, each edge once (two triangles share most).
std::vector<uint32_t> edges_of(const std::vector<uint32_t>& triangles) {
    // Two triangles 0 1 2 and 0 2 3 give six pairs; the diagonal 0-2 comes twice and is dropped
    // once, which leaves five edges and ten indices. Edges count as shared only when both
    // triangles use the same vertex numbers, not merely equal positions.
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    edges.reserve(triangles.size());
    // Three indices make three edges, so the reserve above is exact; an incomplete triangle at the
    // end is passed over.
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (size_t k = 0; k < 3; ++k) {
            const uint32_t a = triangles[t + k], b = triangles[t + (k + 1) % 3];
            // The smaller index goes first, because neighbouring triangles may run along a shared
            // edge in opposite directions and the duplicates would otherwise not compare equal.
            edges.emplace_back(std::min(a, b), std::max(a, b));
        }
    std::sort(edges.begin(), edges.end());
    // unique drops only neighbouring equals, so it depends on the sort before it.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<uint32_t> lines;
    lines.reserve(edges.size() * 2);
    for (auto [a, b] : edges) {
        lines.push_back(a);
        lines.push_back(b);
    }
    return lines;
}

}  // namespace

// Deletes the GL objects, so once Init has made any, the context must still be current here. Init
// builds programs_[0] before everything else, which is why its id tells whether there is anything
// to delete.
GlRenderer::~GlRenderer() {
    // The context may be gone already when the window failed to open; nothing was made then.
    if (!programs_[0].id) return;
    for (auto& levels : meshes_)
        for (Mesh& m : levels) {
            GL_CALL(glDeleteVertexArrays(1, &m.vao));
            GL_CALL(glDeleteBuffers(1, &m.vbo));
            GL_CALL(glDeleteBuffers(1, &m.ibo));
            if (m.line_ibo) GL_CALL(glDeleteBuffers(1, &m.line_ibo));
        }
    GL_CALL(glDeleteBuffers(1, &instance_vbo_));
    GL_CALL(glDeleteVertexArrays(1, &fader_vao_));
    // A texture that could not be loaded is stored as 0, which release_texture skips.
    for (GLuint t : textures_)
        gl::release_texture(t);
    for (const Program& p : programs_)
        GL_CALL(glDeleteProgram(p.id));
    GL_CALL(glDeleteProgram(fader_program_));
}

// Returns an empty string on success, otherwise the compile or link error. It needs a current
// context, and stops at the first program that fails, before any mesh is made.
std::string GlRenderer::Init(const std::string& textures_dir) {
    textures_dir_ = textures_dir;
    std::string error;
    // The index is a pair of bits: 1 for TEXTURED, 2 for FOG, so program 3 has both. draw_batches
    // computes the same index to choose a program, and the two must agree.
    for (size_t i = 0; i < programs_.size(); ++i) {
        const std::string head =
            std::string(i & 1 ? "#define TEXTURED 1\n" : "") + (i & 2 ? "#define FOG 1\n" : "");
        Program& p = programs_[i];
        p.id = gl::make_program(head + kVertex, head + kFragment, error);
        if (!p.id) return error;
        // A uniform that the defines leave out of a variant gets location -1, which
        // set_frame_uniforms tests before setting the fog and the texture unit.
        p.viewproj = GL_GET(glGetUniformLocation(p.id, "u_viewproj"));
        p.camera = GL_GET(glGetUniformLocation(p.id, "u_camera"));
        p.fog = GL_GET(glGetUniformLocation(p.id, "u_fog"));
        p.fog_color = GL_GET(glGetUniformLocation(p.id, "u_fog_color"));
        p.lit = GL_GET(glGetUniformLocation(p.id, "u_lit"));
        p.tex = GL_GET(glGetUniformLocation(p.id, "u_tex"));
    }
    fader_program_ = gl::make_program(kFaderVertex, kFaderFragment, error);
    if (!fader_program_) return error;
    u_fader_color_ = GL_GET(glGetUniformLocation(fader_program_, "u_color"));
    // The fader reads no vertex attributes, but a core profile still refuses to draw without a
    // vertex array bound, so it has an empty one.
    GL_CALL(glGenVertexArrays(1, &fader_vao_));
    GL_CALL(glGenBuffers(1, &instance_vbo_));
    const gl::Capabilities caps = gl::read_capabilities();
    base_instance_ = caps.base_instance;
    polygon_mode_ = caps.polygon_mode;
    if (!base_instance_)
        std::fprintf(stderr,
                     "window: GL without base instances: each batch points its instance data "
                     "anew\n");

    for (int i = 0; i < 6; ++i)
        for (int level = 0; level < kDetailLevels; ++level) {
            const auto shape = static_cast<StockMesh>(i);
            MeshData data = make_stock_mesh(shape, level);
            Mesh& m = meshes_[static_cast<size_t>(i)][static_cast<size_t>(level)];
            GL_CALL(glGenVertexArrays(1, &m.vao));
            GL_CALL(glBindVertexArray(m.vao));
            GL_CALL(glGenBuffers(1, &m.vbo));
            GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, m.vbo));
            GL_CALL(glBufferData(GL_ARRAY_BUFFER,
                                 static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                                 data.vertices.data(), GL_STATIC_DRAW));
            // A vertex is position, texture coordinates, then normal: they start at floats 0, 3
            // and 5, that is at bytes 0, 12 and 20.
            const GLsizei stride = MeshData::kStride * sizeof(float);
            GL_CALL(glEnableVertexAttribArray(0));
            GL_CALL(glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr));
            GL_CALL(glEnableVertexAttribArray(1));
            GL_CALL(glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                                          reinterpret_cast<void*>(3 * sizeof(float))));
            GL_CALL(glEnableVertexAttribArray(8));
            GL_CALL(glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride,
                                          reinterpret_cast<void*>(5 * sizeof(float))));
            GL_CALL(glGenBuffers(1, &m.ibo));
            // The element buffer binding is stored in the bound VAO, so m.vao must be bound here;
            // drawing later needs only the VAO.
            GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo));
            GL_CALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                                 static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                                 data.indices.data(), GL_STATIC_DRAW));
            m.index_count = static_cast<GLsizei>(data.indices.size());
            if (!polygon_mode_) {
                // Outlines as lines: each triangle's edges, an edge shared by two once. The
                // triangles' buffer is bound again for the VAO.
                std::vector<uint32_t> lines = edges_of(data.indices);
                GL_CALL(glGenBuffers(1, &m.line_ibo));
                GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.line_ibo));
                GL_CALL(glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                                     static_cast<GLsizeiptr>(lines.size() * sizeof(uint32_t)),
                                     lines.data(), GL_STATIC_DRAW));
                m.line_index_count = static_cast<GLsizei>(lines.size());
                GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo));
            }
            // Locations 2 to 7 are the instance's matrix columns, colour and uv. Divisor 1 moves
            // them on once per instance rather than once per vertex.
            for (GLuint loc = 2; loc <= 7; ++loc) {
                GL_CALL(glEnableVertexAttribArray(loc));
                GL_CALL(glVertexAttribDivisor(loc, 1));
            }
            GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_));
            // With base instances the pointers are set this once and each draw passes its own
            // starting instance. They stay valid when the buffer gets new storage, because its
            // name does not change. Otherwise draw_batches sets them before each draw.
            if (base_instance_) point_instances(0);
        }
    // Unbound so that a later element buffer binding cannot alter the last mesh's VAO.
    GL_CALL(glBindVertexArray(0));
    return {};
}

// Points the six instance attributes of the bound VAO at the instance numbered `first`.
// instance_vbo_ must be bound to GL_ARRAY_BUFFER, as the pointers capture that binding. An
// Instance is 96 bytes, so with first = 3 the colour (k = 4) starts at 3 * 96 + 64 = 352. A change
// to Instance's layout must be matched here and in the vertex shader.
void GlRenderer::point_instances(size_t first) {
    const size_t stride = sizeof(Instance);
    for (GLuint k = 0; k < 6; ++k)
        GL_CALL(glVertexAttribPointer(2 + k, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                                      reinterpret_cast<void*>(first * stride + k * 16)));
}

// Returns the GL texture for an index into list.textures, loading its PNG on first use, or 0 when
// there is none to draw with. The cache goes by index and not by name, so an index must keep its
// name from frame to frame.
GLuint GlRenderer::texture(const DrawList& list, int index) {
    // While Warm runs, its own texture stands for every index. Returning before the cache is
    // touched keeps Warm's index 0 from being recorded as a real texture.
    if (warm_texture_) return warm_texture_;
    auto i = static_cast<size_t>(index);
    if (i >= textures_.size()) {
        textures_.resize(i + 1, 0);
        textures_tried_.resize(i + 1, false);
    }
    if (textures_tried_[i]) return textures_[i];
    // Marked before the attempt, so a missing or unreadable file is reported once and not read
    // again every frame.
    textures_tried_[i] = true;
    const std::string& name = list.textures[i];
    std::string path = textures_dir_ + "/" + name + ".png";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string error = in ? "" : "no file " + name + ".png";
    std::optional<Picture> pic;
    if (error.empty()) pic = DecodePicture(bytes, 4096, &error);
    if (!pic) {
        std::fprintf(stderr,
                     "window: texture '%s' cannot be read (%s); its material draws its colour\n",
                     name.c_str(), error.c_str());
        return 0;
    }
    GLuint t = gl::upload_texture(*pic, {.mipmaps = true, .repeat = true});
    textures_[i] = t;
    return t;
}

// Draws the whole frame into the bound framebuffer. Without a camera only the clear and the fader
// are drawn.
void GlRenderer::Draw(const DrawList& list, int width, int height) {
    GL_CALL(glViewport(0, 0, width, height));
    GL_CALL(glClearColor(list.clear_color.r, list.clear_color.g, list.clear_color.b, 1));
    // glClear obeys the depth mask, so this relies on draw_batches having turned depth writes back
    // on after the previous frame's see-through batches.
    GL_CALL(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    if (list.has_camera) {
        upload_instances(list);
        set_frame_uniforms(list);
        draw_batches(list);
    }
    draw_fader(list);
    // Blending, depth test and program are left off for whatever draws next.
    GL_CALL(glDisable(GL_BLEND));
    GL_CALL(glDisable(GL_DEPTH_TEST));
    GL_CALL(glUseProgram(0));
}

void GlRenderer::upload_instances(const DrawList& list) {
    // One upload of every instance, written straight into fresh storage (the last frame's
    // is orphaned rather than waited for): opaque, wire, then see-through batches.
    order_.clear();
    size_t count = 0;
    for (Pass pass : {Pass::Opaque, Pass::Wire, Pass::Transparent})
        for (const Batch& b : list.batches)
            if (b.pass == pass && !b.instances.empty()) {
                // `first` is the running total: batches of 3, 2 and 4 instances start at 0, 3 and
                // 5. The pointer refers into list.batches, so it holds only while the list is
                // unchanged.
                order_.emplace_back(&b, count);
                count += b.instances.size();
            }
    GL_CALL(glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_));
    const size_t bytes = count * sizeof(Instance);
    // Grows to twice the need and never shrinks: 100 instances (9600 bytes) reserve room for 200,
    // and the size then stays put until a frame needs more.
    if (bytes > instance_capacity_) instance_capacity_ = bytes * 2;
    GL_CALL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                         GL_STREAM_DRAW));
    if (bytes) {
#ifdef __EMSCRIPTEN__
        // WebGL maps no buffers.
        void* mapped = nullptr;
#else
        void* mapped = GL_GET(glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                               GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
#endif
        // When mapping is not available or returns null, each batch is copied by its own
        // glBufferSubData call to the same place.
        if (mapped) {
            auto* to = static_cast<Instance*>(mapped);
            for (auto [b, first] : order_)
                std::copy(b->instances.begin(), b->instances.end(), to + first);
#ifndef __EMSCRIPTEN__
            GL_CALL(glUnmapBuffer(GL_ARRAY_BUFFER));
#endif
        } else {
            for (auto [b, first] : order_)
                GL_CALL(glBufferSubData(
                    GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(Instance)),
                    static_cast<GLsizeiptr>(b->instances.size() * sizeof(Instance)),
                    b->instances.data()));
        }
    }
}

// What every program reads the same all frame: the camera and the fog.
void GlRenderer::set_frame_uniforms(const DrawList& list) {
    // The view applies first, then the projection. Mat4 is already column-major, hence GL_FALSE
    // for the transpose below.
    const Mat4 vp = list.projection * list.view;
    // Kept above zero so that the division below stays finite when fog starts and ends at the same
    // distance or is given in reverse.
    const float fog_depth = std::max(list.fog_end - list.fog_start, 1e-3f);
    // Uniform values belong to a program object, so each variant needs its own copy, set while it
    // is in use.
    for (Program& p : programs_) {
        GL_CALL(glUseProgram(p.id));
        GL_CALL(glUniformMatrix4fv(p.viewproj, 1, GL_FALSE, vp.m.data()));
        GL_CALL(glUniform3f(p.camera, list.camera_position.x, list.camera_position.y,
                            list.camera_position.z));
        if (p.fog >= 0) GL_CALL(glUniform2f(p.fog, list.fog_start, 1.0f / fog_depth));
        // The fog takes the clear colour, so a shape wholly in fog merges with the background.
        if (p.fog_color >= 0)
            GL_CALL(glUniform3f(p.fog_color, list.clear_color.r, list.clear_color.g,
                                list.clear_color.b));
        if (p.tex >= 0) GL_CALL(glUniform1i(p.tex, 0));
    }
}

// The batches in drawing order, each state changed only where the batch before differs.
void GlRenderer::draw_batches(const DrawList& list) {
    Program* in_use = nullptr;
    GL_CALL(glActiveTexture(GL_TEXTURE0));
    GL_CALL(glEnable(GL_DEPTH_TEST));
    GL_CALL(glDepthFunc(GL_LEQUAL));
    GL_CALL(glFrontFace(GL_CCW));
    // Drawing state as it changes from batch to batch: -1 not set yet.
    int culling = -1, mirrored = -1, blending = -1;
#ifndef __EMSCRIPTEN__
    int wire_mode = -1;
#endif
    GLuint bound_texture = 0;
    for (auto [b, first] : order_) {
        const Mesh& m = meshes_[static_cast<size_t>(b->mesh)]
                               [static_cast<size_t>(std::clamp(b->detail, 0, kDetailLevels - 1))];
        // A texture that fails to load gives 0, and the batch then uses the untextured program and
        // draws its plain colour. A first load binds textures in the middle of this loop, on unit
        // 0 as selected above; the new id differs from bound_texture, so it is bound and recorded
        // below.
        GLuint tex = b->texture >= 0 ? texture(list, b->texture) : 0;
        if (Program* p = &programs_[(tex ? 1 : 0) + (b->fogged ? 2 : 0)]; p != in_use) {
            GL_CALL(glUseProgram(p->id));
            in_use = p;
        }
        if (tex && tex != bound_texture) {
            GL_CALL(glBindTexture(GL_TEXTURE_2D, tex));
            bound_texture = tex;
        }
        const bool wire = b->pass == Pass::Wire, see_through = b->pass == Pass::Transparent;
        // Outlines keep their exact colour, the rest is lit. The value is remembered in the
        // Program and not in a local, because the uniform stays set in that program across batches
        // and frames.
        if (const int lit = wire ? 0 : 1; in_use->lit_now != lit) {
            GL_CALL(glUniform1i(in_use->lit, lit));
            in_use->lit_now = lit;
        }
#ifndef __EMSCRIPTEN__
        if (const int w = wire ? 1 : 0; w != wire_mode) {
            GL_CALL(glPolygonMode(GL_FRONT_AND_BACK, wire ? GL_LINE : GL_FILL));
            wire_mode = w;
        }
#endif
        // Opaque closed shapes hide their own back faces. Flat ones are seen from both sides,
        // and so are wire outlines and see-through shapes (their far side shows through).
        if (const int cull = b->pass == Pass::Opaque && is_closed(b->mesh) ? 1 : 0;
            cull != culling) {
            if (cull)
                GL_CALL(glEnable(GL_CULL_FACE));
            else
                GL_CALL(glDisable(GL_CULL_FACE));
            culling = cull;
        }
        // An odd number of negative scales, such as (-1, 1, 1), reverses the winding of every
        // triangle. Without the switch, culling would remove the near faces and leave the far
        // ones.
        if (const int mirror = b->mirrored ? 1 : 0; mirror != mirrored) {
            GL_CALL(glFrontFace(mirror ? GL_CW : GL_CCW));
            mirrored = mirror;
        }
        if (const int blend = see_through ? 1 : 0; blend != blending) {
            if (blend) {
                GL_CALL(glEnable(GL_BLEND));
                GL_CALL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
                // See-through shapes are still tested against the opaque depth but write none of
                // their own, so one drawn early does not hide another that lies behind it and is
                // drawn later.
                GL_CALL(glDepthMask(GL_FALSE));
            } else {
                GL_CALL(glDisable(GL_BLEND));
                GL_CALL(glDepthMask(GL_TRUE));
            }
            blending = blend;
        }
        GL_CALL(glBindVertexArray(m.vao));
        const auto n = static_cast<GLsizei>(b->instances.size());
#ifndef __EMSCRIPTEN__
        // The VAO's pointers stay at instance 0, and `first` makes the instance attributes start
        // at this batch's share of the buffer.
        if (base_instance_) {
            GL_CALL(glDrawElementsInstancedBaseInstance(GL_TRIANGLES, m.index_count,
                                                        GL_UNSIGNED_INT, nullptr, n,
                                                        static_cast<GLuint>(first)));
            continue;
        }
#endif
        point_instances(first);  // the instance buffer is still bound to GL_ARRAY_BUFFER
        if (wire && !polygon_mode_) {
            // Outlines from the edges' lines; the VAO keeps its triangles afterwards.
            GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.line_ibo));
            GL_CALL(
                glDrawElementsInstanced(GL_LINES, m.line_index_count, GL_UNSIGNED_INT, nullptr, n));
            GL_CALL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo));
            continue;
        }
        GL_CALL(glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT, nullptr, n));
    }
#ifndef __EMSCRIPTEN__
    // Polygon mode is global state: left at GL_LINE by a last wire batch, it would turn the fader
    // into an outline.
    GL_CALL(glPolygonMode(GL_FRONT_AND_BACK, GL_FILL));
#endif
    GL_CALL(glDepthMask(GL_TRUE));
    GL_CALL(glDisable(GL_CULL_FACE));
    GL_CALL(glFrontFace(GL_CCW));
    GL_CALL(glBindVertexArray(0));
}

// The screen fader over the whole frame.
void GlRenderer::draw_fader(const DrawList& list) {
    // Written as a negation so that a NaN alpha also skips the fader.
    if (!(list.fader.a > 0)) return;
    GL_CALL(glDisable(GL_DEPTH_TEST));
    GL_CALL(glEnable(GL_BLEND));
    GL_CALL(glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    GL_CALL(glUseProgram(fader_program_));
    GL_CALL(glUniform4f(u_fader_color_, list.fader.r, list.fader.g, list.fader.b, list.fader.a));
    GL_CALL(glBindVertexArray(fader_vao_));
    // A strip of three vertices is a single triangle.
    GL_CALL(glDrawArrays(GL_TRIANGLE_STRIP, 0, 3));
    GL_CALL(glBindVertexArray(0));
}

// Draws one throwaway frame that passes through all four programs, the passes and the fader, so
// that work a driver puts off until first use is done here. Init must have succeeded, and the back
// buffer is overwritten.
void GlRenderer::Warm(int width, int height) {
    DrawList list;
    list.has_camera = true;  // identity view and projection: the model matrix is clip space
    list.camera_position = {0, 0, -1};
    list.clear_color = Color{0, 0, 0, 1};
    list.fog_start = 0;
    list.fog_end = 1;
    list.textures = {"warm"};
    // Any alpha above zero will do: at zero draw_fader returns early and its program goes unused.
    list.fader = Color{0, 0, 0, 0.5f};
    // A speck in a corner, as a closed shape (culled) and a flat one (not).
    Instance speck;
    speck.model = Mat4::TRS({-0.99f, -0.99f, 0.5f}, Quaternion::identity(), {0.01f, 0.01f, 0.01f});
    speck.color = {1, 1, 1, 0.5f};
    // Two meshes, three passes, with and without texture, with and without fog: 24 batches of one
    // instance each.
    for (StockMesh mesh : {StockMesh::Cube, StockMesh::Quad})
        for (Pass pass : {Pass::Opaque, Pass::Wire, Pass::Transparent})
            for (int texture : {-1, 0})
                for (bool fogged : {false, true}) {
                    Batch b;
                    b.mesh = mesh;
                    b.pass = pass;
                    b.texture = texture;
                    b.fogged = fogged;
                    b.instances.push_back(speck);
                    list.batches.push_back(std::move(b));
                }
    const uint8_t white[4] = {255, 255, 255, 255};
    warm_texture_ = gl::upload_texture(1, 1, white, {.mipmaps = true, .repeat = true});
    Draw(list, width, height);
    gl::release_texture(warm_texture_);
    // Must return to 0, or texture() would go on handing out the deleted texture for every index.
    warm_texture_ = 0;
}

}  // namespace platform::window
