// The floor under the window's frame: level 2 while the bus drives to its first two stops (the
// drive of bench_window's BM_Level2DrivingFrame), its draw lists taken frame by frame from the
// game's own builder, then drawn by a bare SDL2 + GL 3.3 program: the same stock meshes, batches
// and instances in the same passes, one flat-colour program, no lighting, fog, textures, UI or
// game code. Offscreen at 1280x720, two rasteriser threads unless LP_NUM_THREADS says otherwise;
// each frame is drawn, presented and finished. The game's frame over this one is what the
// game's drawing and code add to the pixels any renderer of that list must fill.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/render/mesh_library.h"
#include "platform/window/draw_list.h"
#include "platform/window/stock_meshes.h"
#include "progress/preferences.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::window::Batch;
using platform::window::DrawList;
using platform::window::Instance;
using platform::window::Pass;

// The window, the viewport and the aspect ratio of the captured lists all come from these two, so
// a change here keeps the three in step.
constexpr int kWidth = 1280, kHeight = 720;

// The draw lists of the drive, one a frame, from a headless run of the game.
std::vector<DrawList> capture_drive(std::string& error) {
    game::Preferences::DropInstanceForTests();
    app::AppOptions ao;
    ao.fresh = true;
    ao.keep_storage_in_memory = true;
    ao.serve_promo = false;
    auto game = app::GameApp::Create(ao, error);
    if (!game) return {};
    platform::MeshLibrary meshes;
    meshes.LoadFolder(game->assets_dir() + "/meshes");
    platform::window::DrawListBuilder builder(meshes);
    game::Preferences::Instance().SetLevel(2);
    game::Preferences::Instance().SetLevelUnlock(2);
    game->engine().load_scene_now("GamePlay");
    std::vector<DrawList> lists;
    app::RunOptions ro;
    ro.print_log = false;
    // The hook holds references to this function's locals, so the runner has to finish before the
    // function returns. Each finished list is moved into the vector, and the timed loop later
    // replays them with no game running.
    ro.after_frame = [&] {
        platform::window::DrawOptions o;
        // The cast comes before the division: 1280 / 720 gives 1.78 as floats, but would give 1 as
        // integers.
        o.aspect = static_cast<float>(kWidth) / kHeight;
        DrawList list;
        builder.Build(game->engine(), o, list);
        lists.push_back(std::move(list));
    };
    std::ostringstream out;
    app::ScenarioRunner runner(out, ro);
    runner.RunSteps(*game, app::Json::parse(R"([
        {"call": "MissionUI", "component": "MissionUI", "handler": "btnCloseBriefing"},
        {"drive": "Bus", "to": "L2Stop1", "timeout": 60},
        {"drive": "Bus", "to": "L2Stop2", "timeout": 60}])"),
                    "bench");
    return lists;
}

// The attribute locations are a contract with open() and draw(): 0 is the position, 2 to 5 are the
// columns of the instance's matrix and 6 is its colour. Location 1 is not used.
constexpr const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 a_pos;
layout(location = 2) in vec4 i_m0;
layout(location = 3) in vec4 i_m1;
layout(location = 4) in vec4 i_m2;
layout(location = 5) in vec4 i_m3;
layout(location = 6) in vec4 i_color;
uniform mat4 u_viewproj;
flat out vec4 v_color;
void main() {
    v_color = i_color;
    gl_Position = u_viewproj * mat4(i_m0, i_m1, i_m2, i_m3) * vec4(a_pos, 1.0);
}
)";
constexpr const char* kFragment = R"(#version 330 core
flat in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

GLuint compile(GLenum kind, const char* text) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The bare renderer: every stock mesh at every detail level, one instance buffer, one program.
struct Bare {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, instances = 0;
    GLint viewproj = -1;
    struct Mesh {
        // The count is of indices, as glDrawElementsInstanced expects, not of vertices or
        // triangles.
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei count = 0;
    };
    // Indexed by the stock mesh's enum value, then by detail level. The 6 has to match the loop in
    // open() and cover every mesh value a batch can carry, as draw() does not check it.
    std::array<std::array<Mesh, platform::window::kDetailLevels>, 6> meshes{};

    // Returns false with SDL's message in `error` when video, window or context fails. Whatever
    // was made by then stays in the members for the destructor to release.
    bool open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return false;
        }
        // SDL reads these attributes when it creates the window and the context, so they have to
        // be set before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bare", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
        // With no window the context is not attempted, so SDL_GetError below still tells why the
        // window failed.
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) {
            error = SDL_GetError();
            return false;
        }
        // No waiting for vertical sync, which would otherwise round the frame times up to the
        // display's refresh.
        SDL_GL_SetSwapInterval(0);
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, kVertex));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, kFragment));
        glLinkProgram(program);
        viewproj = glGetUniformLocation(program, "u_viewproj");
        glGenBuffers(1, &instances);
        for (int shape = 0; shape < 6; ++shape)
            for (int level = 0; level < platform::window::kDetailLevels; ++level) {
                auto data = platform::window::make_stock_mesh(
                    static_cast<platform::StockMesh>(shape), level);
                Mesh& m = meshes[static_cast<size_t>(shape)][static_cast<size_t>(level)];
                glGenVertexArrays(1, &m.vao);
                glBindVertexArray(m.vao);
                glGenBuffers(1, &m.vbo);
                glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
                glBufferData(GL_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                             data.vertices.data(), GL_STATIC_DRAW);
                glEnableVertexAttribArray(0);
                // Only the first three floats of each vertex are read. The stride of kStride
                // floats steps over the rest, which this program has no use for.
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE,
                                      platform::window::MeshData::kStride * sizeof(float), nullptr);
                glGenBuffers(1, &m.ibo);
                // The vertex array remembers its index buffer, so this bind has to happen while
                // m.vao is bound. draw() then binds the vertex array alone.
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                             data.indices.data(), GL_STATIC_DRAW);
                m.count = static_cast<GLsizei>(data.indices.size());
                glBindBuffer(GL_ARRAY_BUFFER, instances);
                // A divisor of 1 moves locations 2 to 6 on once per instance instead of once per
                // vertex. Their pointers are left to draw(), which sets them for each batch.
                for (GLuint k = 0; k < 5; ++k) {
                    glEnableVertexAttribArray(2 + k);
                    glVertexAttribDivisor(2 + k, 1);
                }
            }
        glBindVertexArray(0);
        return true;
    }
    // The null checks let this run after an open() that failed halfway. The context goes before
    // its window, and the buffers and program go with the context.
    ~Bare() {
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void draw(const DrawList& list) {
        glViewport(0, 0, kWidth, kHeight);
        glClearColor(list.clear_color.r, list.clear_color.g, list.clear_color.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glUseProgram(program);
        const auto vp = list.projection * list.view;
        // GL_FALSE uploads the matrix as it lies in memory, which GL takes as column by column.
        glUniformMatrix4fv(viewproj, 1, GL_FALSE, vp.m.data());
        // This binding is not part of a vertex array's state, so it holds through the
        // glBindVertexArray calls below and each batch's upload lands in the instance buffer.
        glBindBuffer(GL_ARRAY_BUFFER, instances);
        // Transparent batches go last, so that they blend over the opaque and wire pixels already
        // drawn.
        for (Pass pass : {Pass::Opaque, Pass::Wire, Pass::Transparent}) {
            const bool see_through = pass == Pass::Transparent;
            glPolygonMode(GL_FRONT_AND_BACK, pass == Pass::Wire ? GL_LINE : GL_FILL);
            if (see_through) {
                glEnable(GL_BLEND);
                glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
                // Transparent surfaces are still tested against the depth buffer but do not write
                // to it, so one does not hide another drawn after it.
                glDepthMask(GL_FALSE);
            }
            for (const Batch& b : list.batches) {
                if (b.pass != pass || b.instances.empty()) continue;
                // A detail level out of range falls back to the nearest one that exists, rather
                // than reading past the array.
                const Mesh& m = meshes[static_cast<size_t>(b.mesh)][static_cast<size_t>(
                    std::clamp(b.detail, 0, platform::window::kDetailLevels - 1))];
                glBindVertexArray(m.vao);
                // Replacing the whole store for each batch lets the driver hand out fresh memory
                // instead of waiting for earlier draws that still read the old contents.
                glBufferData(GL_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(b.instances.size() * sizeof(Instance)),
                             b.instances.data(), GL_STREAM_DRAW);
                // Each attribute is four floats, 16 bytes: k = 0 to 3 give the matrix columns at
                // offsets 0, 16, 32 and 48, and k = 4 the colour at 64. Instance has to begin with
                // those 80 bytes in that order.
                for (GLuint k = 0; k < 5; ++k)
                    glVertexAttribPointer(2 + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                          reinterpret_cast<void*>(k * 16));
                glDrawElementsInstanced(GL_TRIANGLES, m.count, GL_UNSIGNED_INT, nullptr,
                                        static_cast<GLsizei>(b.instances.size()));
            }
            if (see_through) {
                glDisable(GL_BLEND);
                // glClear obeys the depth mask too, so if this stayed off the next frame would
                // keep this frame's depths.
                glDepthMask(GL_TRUE);
            }
        }
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glBindVertexArray(0);
    }
};

// Sorts its own copy, so the caller's frames keep their order. With 200 values, q = 0.95 picks
// index 190; q = 1.0 would give 200 and is held to 199, the largest.
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The whole drive is captured before the bare window opens, so none of the game's work falls
// within the timed frames.
void BM_Level2DrivingBare(benchmark::State& state) {
    std::string error;
    const std::vector<DrawList> lists = capture_drive(error);
    if (lists.empty()) {
        // `error` is filled when the game could not be created; if it is still empty, the run
        // simply gave no lists.
        state.SkipWithError(error.empty() ? "no frames" : error.c_str());
        return;
    }
    Bare bare;
    if (!bare.open(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Once through unmeasured: the driver builds its shaders' code.
    bare.draw(lists.front());
    // Waits for the warm-up frame to complete, so that its cost does not spill into the first
    // timed one.
    glFinish();
    std::vector<double> frames;
    size_t instances = 0;
    for (auto _ : state) {
        frames.clear();
        for (const DrawList& list : lists) {
            const auto start = Clock::now();
            bare.draw(list);
            SDL_GL_SwapWindow(bare.window);
            // Drawing may still be queued when the swap returns; finishing before the clock is
            // read puts the rasteriser's work into this frame's time.
            glFinish();
            frames.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // Taken after the frame's time is stored, so the counting stays out of the per-frame
            // figures.
            instances = std::max(instances, list.instance_count());
        }
    }
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_ms"] = percentile(frames, 0.5);
    state.counters["p95_ms"] = percentile(frames, 0.95);
    state.counters["most_instances"] = static_cast<double>(instances);
}
// One iteration is the entire drive, so the time the library reports is for all its frames
// together; the per-frame figures are in the counters.
BENCHMARK(BM_Level2DrivingBare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The final 0 leaves a value already in the environment alone. Both variables have to be set
    // before SDL and the GL driver start and read them.
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
