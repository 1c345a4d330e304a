/*
 * Turns a DrawList into GL calls. Init compiles the shader builds and uploads the stock meshes,
 * recording their attribute layout in vertex arrays, and has to succeed in the current context
 * before Draw is called. Draw clears, copies the frame's instances into one shared buffer, then
 * walks the batches in pass order, changing GL state where a batch differs from the one before,
 * and lays the fader on top. Textures are read from disk the first time a batch asks for them and
 * cached by their index in the list.
 */
#include "platform/window/gl_renderer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

// The texture multiplies colour and alpha alike, while the fog mixes the colour and leaves alpha
// alone, so a see-through shape stays as see-through far away as it is near.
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

// Makes one triangle from gl_VertexID, with no vertex buffer: vertices 0, 1 and 2 land on (-1,
// -1), (3, -1) and (-1, 3), which covers the whole clip square from -1 to 1.
constexpr const char* kFaderVertex = R"(#version 330 core
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 3.0 : -1.0, (gl_VertexID & 2) != 0 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* kFaderFragment = R"(#version 330 core
uniform vec4 u_color;
out vec4 o_color;
void main() { o_color = u_color; }
)";

// Returns the shader, or 0 after writing the driver's log into `error` and deleting the failed
// object. `error` is left as it was on success.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Builds a program that the caller owns, or returns 0 with `error` set. The failure paths delete
// what was made up to then, so nothing is left for the caller to free.
GLuint link(const char* vs, const char* fs, std::string& error) {
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) return 0;
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader that is still attached is merely marked here; GL frees it together with the
    // program, so the program is the one name to keep.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace

// Init links programs_[0] before it makes any other lasting object, so a zero there means there is
// nothing to free. After an Init that stopped half-way the remaining names are still 0, which the
// glDelete calls ignore. Otherwise the context must be current here.
GlRenderer::~GlRenderer() {
    // The context may be gone already when the window failed to open; nothing was made then.
    if (!programs_[0].id) return;
    for (auto& levels : meshes_)
        for (Mesh& m : levels) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ibo);
        }
    glDeleteBuffers(1, &instance_vbo_);
    glDeleteVertexArrays(1, &fader_vao_);
    for (GLuint t : textures_)
        if (t) glDeleteTextures(1, &t);
    for (const Program& p : programs_)
        glDeleteProgram(p.id);
    glDeleteProgram(fader_program_);
}

// Returns an empty string on success. On an error it returns at once and leaves the objects made
// so far to the destructor.
std::string GlRenderer::Init(const std::string& textures_dir) {
    textures_dir_ = textures_dir;
    std::string error;
    for (size_t i = 0; i < programs_.size(); ++i) {
        // `#version` has to come before everything else in a GLSL source, so the defines go
        // between it and the shared text. Bit 0 of `i` stands for the texture and bit 1 for the
        // fog, the same numbering by which Draw picks a build: 3 is textured and fogged.
        const std::string head = std::string("#version 330 core\n") +
                                 (i & 1 ? "#define TEXTURED 1\n" : "") +
                                 (i & 2 ? "#define FOG 1\n" : "");
        Program& p = programs_[i];
        p.id = link((head + kVertex).c_str(), (head + kFragment).c_str(), error);
        if (!p.id) return error;
        // A uniform that a build does not have gets location -1, as u_tex does without TEXTURED.
        // Draw tests for that before it sets the fog and texture uniforms.
        p.viewproj = glGetUniformLocation(p.id, "u_viewproj");
        p.camera = glGetUniformLocation(p.id, "u_camera");
        p.fog = glGetUniformLocation(p.id, "u_fog");
        p.fog_color = glGetUniformLocation(p.id, "u_fog_color");
        p.lit = glGetUniformLocation(p.id, "u_lit");
        p.tex = glGetUniformLocation(p.id, "u_tex");
    }
    fader_program_ = link(kFaderVertex, kFaderFragment, error);
    if (!fader_program_) return error;
    u_fader_color_ = glGetUniformLocation(fader_program_, "u_color");
    // This vertex array stays empty, but a core profile draws nothing without one bound, even when
    // the shader reads no attributes.
    glGenVertexArrays(1, &fader_vao_);
    // The name must exist before the mesh loop, because the vertex arrays set up there record it
    // as the source of their instance attributes.
    glGenBuffers(1, &instance_vbo_);
    base_instance_ = epoxy_gl_version() >= 42 || epoxy_has_gl_extension("GL_ARB_base_instance");

    for (int i = 0; i < 6; ++i)
        for (int level = 0; level < kDetailLevels; ++level) {
            const auto shape = static_cast<StockMesh>(i);
            MeshData data = make_stock_mesh(shape, level);
            Mesh& m = meshes_[static_cast<size_t>(i)][static_cast<size_t>(level)];
            glGenVertexArrays(1, &m.vao);
            glBindVertexArray(m.vao);
            glGenBuffers(1, &m.vbo);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                         data.vertices.data(), GL_STATIC_DRAW);
            // A vertex is laid out as position, uv, normal: floats 0 to 2, 3 to 4 and 5 to 7. With
            // 4-byte floats the uv starts at byte 12 and the normal at byte 20.
            const GLsizei stride = MeshData::kStride * sizeof(float);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(3 * sizeof(float)));
            glEnableVertexAttribArray(8);
            glVertexAttribPointer(8, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(5 * sizeof(float)));
            glGenBuffers(1, &m.ibo);
            // The index buffer binding is part of the vertex array's state, so it must be made
            // while m.vao is bound. Draw then gets the indices back by binding the vertex array
            // alone.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                         data.indices.data(), GL_STATIC_DRAW);
            m.index_count = static_cast<GLsizei>(data.indices.size());
            // Locations 2 to 7 are the instance's four matrix columns, its colour and its uv
            // offset. A divisor of 1 moves them on once per instance instead of once per vertex.
            for (GLuint loc = 2; loc <= 7; ++loc) {
                glEnableVertexAttribArray(loc);
                glVertexAttribDivisor(loc, 1);
            }
            // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the
            // time of the call, so the binding has to switch from the mesh's vertices to the
            // instances first. The buffer has no storage yet; that is fine, since Draw later gives
            // storage to the same name.
            glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
            if (base_instance_) point_instances(0);
        }
    glBindVertexArray(0);
    return {};
}

// Relies on Instance being six tightly packed groups of four floats in the order of the shader's
// locations 2 to 7, 96 bytes in total. For `first` = 3 the colour (k = 4) is read from byte 3 * 96
// + 4 * 16 = 352.
void GlRenderer::point_instances(size_t first) {
    const size_t stride = sizeof(Instance);
    for (GLuint k = 0; k < 6; ++k)
        glVertexAttribPointer(2 + k, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                              reinterpret_cast<void*>(first * stride + k * 16));
}

// Loads on first use and answers from the cache afterwards. The name is looked at once per index,
// so an index must go on meaning the same picture for as long as this renderer lives. `index` must
// not be negative.
GLuint GlRenderer::texture(const DrawList& list, int index) {
    auto i = static_cast<size_t>(index);
    if (i >= textures_.size()) {
        textures_.resize(i + 1, 0);
        textures_tried_.resize(i + 1, false);
    }
    if (textures_tried_[i]) return textures_[i];
    // Set before the attempt, so a picture that fails is reported once and not read from disk
    // again in later frames; its entry stays 0.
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
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Picture rows run top to bottom; GL's v runs bottom to top, so v = 0 is the picture's foot.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pic->width, pic->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pic->rgba.data());
    // The minifying filter below reads mipmaps, and without the smaller levels GL would treat the
    // texture as incomplete.
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The instance's offset is added to the mesh's uv and can push it outside 0 to 1; repeating
    // wraps the picture round.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textures_[i] = t;
    return t;
}

// The clear and the fader are drawn even without a camera; the 3D pass in between is skipped then.
void GlRenderer::Draw(const DrawList& list, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(list.clear_color.r, list.clear_color.g, list.clear_color.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (list.has_camera) {
        // One upload of every instance, written straight into fresh storage (the last frame's
        // is orphaned rather than waited for): opaque, wire, then see-through batches.
        order_.clear();
        // Running total that gives each batch its first instance in the shared buffer: batches of
        // 10, 3 and 5 instances start at 0, 10 and 13, and 18 are uploaded.
        size_t count = 0;
        for (Pass pass : {Pass::Opaque, Pass::Wire, Pass::Transparent})
            for (const Batch& b : list.batches)
                if (b.pass == pass && !b.instances.empty()) {
                    // These pointers lead into `list.batches` and hold for this call; the next 3D
                    // pass clears them before use.
                    order_.emplace_back(&b, count);
                    count += b.instances.size();
                }
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
        const size_t bytes = count * sizeof(Instance);
        // Growing to twice the need keeps the size steady between frames: 100 instances take 9600
        // bytes and reserve 19200, so the size next changes above 200 instances. It never shrinks.
        if (bytes > instance_capacity_) instance_capacity_ = bytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                     GL_STREAM_DRAW);
        if (bytes) {
            void* mapped = glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes),
                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            if (mapped) {
                auto* to = static_cast<Instance*>(mapped);
                for (auto [b, first] : order_)
                    std::copy(b->instances.begin(), b->instances.end(), to + first);
                glUnmapBuffer(GL_ARRAY_BUFFER);
            } else {
                // When mapping fails, the same layout is written batch by batch into the storage
                // allocated above.
                for (auto [b, first] : order_)
                    glBufferSubData(GL_ARRAY_BUFFER,
                                    static_cast<GLintptr>(first * sizeof(Instance)),
                                    static_cast<GLsizeiptr>(b->instances.size() * sizeof(Instance)),
                                    b->instances.data());
            }
        }

        const Mat4 vp = list.projection * list.view;
        // The lower bound keeps the division finite when the fog ends where it starts, or before;
        // the fog then sets in almost as a step. With a start of 50 and an end of 150 the factor
        // is 0.01, so a point 100 away is half fogged.
        const float fog_depth = std::max(list.fog_end - list.fog_start, 1e-3f);
        // Uniform values belong to a program, so a new camera or fog has to be given to all four
        // builds.
        for (Program& p : programs_) {
            glUseProgram(p.id);
            glUniformMatrix4fv(p.viewproj, 1, GL_FALSE, vp.m.data());
            glUniform3f(p.camera, list.camera_position.x, list.camera_position.y,
                        list.camera_position.z);
            if (p.fog >= 0) glUniform2f(p.fog, list.fog_start, 1.0f / fog_depth);
            if (p.fog_color >= 0)
                glUniform3f(p.fog_color, list.clear_color.r, list.clear_color.g,
                            list.clear_color.b);
            if (p.tex >= 0) glUniform1i(p.tex, 0);
        }
        Program* in_use = nullptr;
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        // At equal depth the later fragment still passes, so drawing order decides between
        // surfaces that share a depth.
        glDepthFunc(GL_LEQUAL);
        glFrontFace(GL_CCW);
        // Drawing state as it changes from batch to batch: -1 not set yet.
        int culling = -1, mirrored = -1, blending = -1, wire_mode = -1;
        GLuint bound_texture = 0;
        for (auto [b, first] : order_) {
            const Mesh& m =
                meshes_[static_cast<size_t>(b->mesh)]
                       [static_cast<size_t>(std::clamp(b->detail, 0, kDetailLevels - 1))];
            // Loading a picture here binds it without updating bound_texture. Its new name differs
            // from the recorded one, so the check below binds it again and brings the record back
            // in step. An unreadable picture gives 0 and the batch takes the untextured build.
            GLuint tex = b->texture >= 0 ? texture(list, b->texture) : 0;
            if (Program* p = &programs_[(tex ? 1 : 0) + (b->fogged ? 2 : 0)]; p != in_use) {
                glUseProgram(p->id);
                in_use = p;
            }
            if (tex && tex != bound_texture) {
                glBindTexture(GL_TEXTURE_2D, tex);
                bound_texture = tex;
            }
            const bool wire = b->pass == Pass::Wire, see_through = b->pass == Pass::Transparent;
            // lit_now is kept per program and across frames because the uniform keeps its value
            // too. Wire batches show their plain colour, unlit.
            if (const int lit = wire ? 0 : 1; in_use->lit_now != lit) {
                glUniform1i(in_use->lit, lit);
                in_use->lit_now = lit;
            }
            if (const int w = wire ? 1 : 0; w != wire_mode) {
                glPolygonMode(GL_FRONT_AND_BACK, wire ? GL_LINE : GL_FILL);
                wire_mode = w;
            }
            // Opaque closed shapes hide their own back faces. Flat ones are seen from both sides,
            // and so are wire outlines and see-through shapes (their far side shows through).
            if (const int cull = b->pass == Pass::Opaque && is_closed(b->mesh) ? 1 : 0;
                cull != culling) {
                if (cull)
                    glEnable(GL_CULL_FACE);
                else
                    glDisable(GL_CULL_FACE);
                culling = cull;
            }
            // An odd number of negative scales reverses the winding on screen: (-1, 1, 1) does,
            // (-1, -1, 1) does not. Without the switch, culling would remove the faces towards the
            // camera.
            if (const int mirror = b->mirrored ? 1 : 0; mirror != mirrored) {
                glFrontFace(mirror ? GL_CW : GL_CCW);
                mirrored = mirror;
            }
            if (const int blend = see_through ? 1 : 0; blend != blending) {
                if (blend) {
                    glEnable(GL_BLEND);
                    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                    // See-through shapes are still tested against the opaque depth but do not
                    // write their own, so one of them cannot hide another drawn after it.
                    glDepthMask(GL_FALSE);
                } else {
                    glDisable(GL_BLEND);
                    glDepthMask(GL_TRUE);
                }
                blending = blend;
            }
            glBindVertexArray(m.vao);
            const auto n = static_cast<GLsizei>(b->instances.size());
            if (base_instance_) {
                // The base instance shifts just the attributes with a divisor, so the mesh's own
                // vertices are still read from their start.
                glDrawElementsInstancedBaseInstance(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT,
                                                    nullptr, n, static_cast<GLuint>(first));
            } else {
                point_instances(first);  // the instance buffer is still bound to GL_ARRAY_BUFFER
                glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT, nullptr, n);
            }
        }
        // The fader below needs filled polygons, and the next frame's glClear clears depth only
        // while depth writes are on, so both must be put back after the last batch.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glBindVertexArray(0);
    }

    if (list.fader.a > 0) {
        // The fader has to cover the picture whatever depth the scene left behind.
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(fader_program_);
        glUniform4f(u_fader_color_, list.fader.r, list.fader.g, list.fader.b, list.fader.a);
        glBindVertexArray(fader_vao_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 3);
        glBindVertexArray(0);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
}

}  // namespace platform::window
