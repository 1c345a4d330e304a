#include "platform/window/gl_renderer.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/services/picture.h"
#include "platform/window/stock_meshes.h"

namespace platform::window {

namespace {

constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_color;
layout(location = 7) in vec4 i_uv;
uniform mat4 u_viewproj;
out vec3 v_world;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 w = mat4(i_m0, i_m1, i_m2, i_m3) * vec4(a_pos, 1.0);
    v_world = w.xyz;
    v_uv = a_uv + i_uv.xy;
    v_color = i_color;
    gl_Position = u_viewproj * w;
}
)";

// Flat shading from the face's own slope (the low-poly look), one sun, a cool ambient light and
// distance fog in the sky's colour.
// The body of both builds; TEXTURED is defined for the textured one.
constexpr const char* kFragment = R"(
in vec3 v_world;
in vec2 v_uv;
in vec4 v_color;
uniform vec3 u_camera;
uniform vec2 u_fog;
uniform vec3 u_fog_color;
uniform int u_lit;
#ifdef TEXTURED
uniform sampler2D u_tex;
#endif
out vec4 o_color;
void main() {
    vec4 base = v_color;
#ifdef TEXTURED
    base *= texture(u_tex, v_uv);
#endif
    vec3 rgb = base.rgb;
    if (u_lit != 0) {
        vec3 n = normalize(cross(dFdx(v_world), dFdy(v_world)));
        if (dot(n, u_camera - v_world) < 0.0) n = -n;
        vec3 to_sun = normalize(vec3(0.35, 0.85, -0.4));
        vec3 light = vec3(0.46, 0.5, 0.58) + vec3(0.58, 0.56, 0.52) * max(dot(n, to_sun), 0.0);
        rgb = min(rgb * light, vec3(1.0));
    }
    float d = distance(v_world, u_camera);
    float fog = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
    o_color = vec4(mix(rgb, u_fog_color, fog), base.a);
}
)";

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

GlRenderer::~GlRenderer() {
    // The context may be gone already when the window failed to open; nothing was made then.
    if (!programs_[0].id) return;
    for (Mesh& m : meshes_) {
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

std::string GlRenderer::Init(const std::string& textures_dir) {
    textures_dir_ = textures_dir;
    std::string error;
    for (size_t i = 0; i < programs_.size(); ++i) {
        const std::string fragment =
            std::string("#version 330 core\n") + (i == 1 ? "#define TEXTURED 1\n" : "") + kFragment;
        Program& p = programs_[i];
        p.id = link(kVertex, fragment.c_str(), error);
        if (!p.id) return error;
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
    glGenVertexArrays(1, &fader_vao_);
    glGenBuffers(1, &instance_vbo_);

    for (int i = 0; i < 6; ++i) {
        MeshData data = make_stock_mesh(static_cast<StockMesh>(i));
        Mesh& m = meshes_[static_cast<size_t>(i)];
        glGenVertexArrays(1, &m.vao);
        glBindVertexArray(m.vao);
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<void*>(3 * sizeof(float)));
        glGenBuffers(1, &m.ibo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                     data.indices.data(), GL_STATIC_DRAW);
        m.index_count = static_cast<GLsizei>(data.indices.size());
        for (GLuint loc = 2; loc <= 7; ++loc) {
            glEnableVertexAttribArray(loc);
            glVertexAttribDivisor(loc, 1);
        }
    }
    glBindVertexArray(0);
    return {};
}

GLuint GlRenderer::texture(const DrawList& list, int index) {
    auto i = static_cast<size_t>(index);
    if (i >= textures_.size()) {
        textures_.resize(i + 1, 0);
        textures_tried_.resize(i + 1, false);
    }
    if (textures_tried_[i]) return textures_[i];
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
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    textures_[i] = t;
    return t;
}

void GlRenderer::Draw(const DrawList& list, int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(list.clear_color.r, list.clear_color.g, list.clear_color.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (list.has_camera) {
        // One upload of every instance, opaque, wire, then see-through batches.
        staging_.clear();
        std::vector<std::pair<const Batch*, size_t>> order;
        for (Pass pass : {Pass::Opaque, Pass::Wire, Pass::Transparent})
            for (const Batch& b : list.batches)
                if (b.pass == pass && !b.instances.empty()) {
                    order.emplace_back(&b, staging_.size());
                    staging_.insert(staging_.end(), b.instances.begin(), b.instances.end());
                }
        glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
        size_t bytes = staging_.size() * sizeof(Instance);
        if (bytes > instance_capacity_) {
            instance_capacity_ = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                         GL_STREAM_DRAW);
        } else {
            // Orphan last frame's storage rather than wait for it.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instance_capacity_), nullptr,
                         GL_STREAM_DRAW);
        }
        if (bytes)
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), staging_.data());

        const Mat4 vp = list.projection * list.view;
        for (const Program& p : programs_) {
            glUseProgram(p.id);
            glUniformMatrix4fv(p.viewproj, 1, GL_FALSE, vp.m.data());
            glUniform3f(p.camera, list.camera_position.x, list.camera_position.y,
                        list.camera_position.z);
            glUniform2f(p.fog, list.fog_start, list.fog_end);
            glUniform3f(p.fog_color, list.clear_color.r, list.clear_color.g, list.clear_color.b);
            if (p.tex >= 0) glUniform1i(p.tex, 0);
        }
        const Program* in_use = &programs_[1];
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_CULL_FACE);
        for (auto [b, first] : order) {
            const Mesh& m = meshes_[static_cast<size_t>(b->mesh)];
            GLuint tex = b->texture >= 0 ? texture(list, b->texture) : 0;
            if (const Program* p = &programs_[tex ? 1 : 0]; p != in_use) {
                glUseProgram(p->id);
                in_use = p;
            }
            if (tex) glBindTexture(GL_TEXTURE_2D, tex);
            bool wire = b->pass == Pass::Wire, see_through = b->pass == Pass::Transparent;
            glUniform1i(in_use->lit, wire ? 0 : 1);
            glPolygonMode(GL_FRONT_AND_BACK, wire ? GL_LINE : GL_FILL);
            if (see_through) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                glDepthMask(GL_FALSE);
            } else {
                glDisable(GL_BLEND);
                glDepthMask(GL_TRUE);
            }
            glBindVertexArray(m.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instance_vbo_);
            const size_t stride = sizeof(Instance);
            for (GLuint k = 0; k < 6; ++k)
                glVertexAttribPointer(2 + k, 4, GL_FLOAT, GL_FALSE, stride,
                                      reinterpret_cast<void*>(first * stride + k * 16));
            glDrawElementsInstanced(GL_TRIANGLES, m.index_count, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(b->instances.size()));
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glDepthMask(GL_TRUE);
        glBindVertexArray(0);
    }

    if (list.fader.a > 0) {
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
