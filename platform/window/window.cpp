#include "platform/window/window.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/core/engine.h"
#include "platform/gui/gui.h"
#include "platform/render/mesh_library.h"
#include "platform/services/input.h"
#include "platform/services/settings.h"
#include "platform/ui/layout.h"
#include "platform/window/gl_device.h"
#include "platform/window/gl_renderer.h"
#include "platform/window/gl_ui_pass.h"
#include "platform/window/gui_draw.h"
#include "platform/window/sdl_input.h"
#include "platform/window/ui_draw.h"

namespace platform::window {

namespace fs = std::filesystem;

struct Window::Impl {
    Engine& engine;
    WindowOptions options;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool imgui_sdl = false;
    MeshLibrary meshes;
    std::unique_ptr<GlRenderer> renderer;
    std::unique_ptr<GlUiPass> ui_pass;
    std::unique_ptr<DrawListBuilder> builder;
    DrawList list;
    std::unique_ptr<SdlInput> input;
    Fonts fonts;
    std::unique_ptr<PictureTextures> ui_textures;
    UiLayout ui_layout;
    bool overlay = false, debug_colliders = false;
    std::optional<Vector2> scripted_mouse;
    std::deque<float> frame_times;
    std::unique_ptr<gl::FrameFences> fences;  // two frames queued to GL at most

    Impl(Engine& e, const WindowOptions& o) : engine(e), options(o) {}
    ~Impl() {
        fences.reset();
        renderer.reset();
        ui_pass.reset();
        ui_textures.reset();
        if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
        if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    }

    // Logical size, which on a high-density display is smaller than the drawable size used for GL.
    Vector2 window_size() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // Window pixels to the immediate GUI's screen.
    Vector2 to_gui() const {
        // A GUI screen of 1920x1080 in a window of 1280x720 gives 1.5 on both axes, so window x
        // 640 is GUI x 960. A zero window size gives 1 instead of a division by zero.
        Vector2 ws = window_size();
        Gui& g = engine.gui();
        return {ws.x > 0 ? static_cast<float>(g.screen_width()) / ws.x : 1,
                ws.y > 0 ? static_cast<float>(g.screen_height()) / ws.y : 1};
    }

    void load_fonts() {
        ImGuiIO& io = ImGui::GetIO();
        LoadFonts(*io.Fonts, FindSystemFont(engine.settings().Get("window.font"), "DejaVuSans.ttf"),
                  fonts);
        io.FontDefault = fonts.gui.regular;
        io.FontGlobalScale = 0.5f;  // fonts are baked at twice the size for sharp scaled text
        ui_pass->UploadFonts();
    }

    // The retained-mode UI as laid out this frame (at the GUI's screen size), below the
    // immediate GUI's pass.
    void draw_canvases(Vector2 to_window, const GuiTexts& measure) {
        UiDrawContext ctx;
        ctx.hide_texts = measure.hide;
        ctx.texts = measure.drawn;
        ctx.engine = &engine;
        ctx.to_window = to_window;
        ctx.pointers = &engine.input().pointers();
        // A scene with canvases has its tap dispatch already (the first canvas installs it).
        if (!ui_layout.nodes.empty()) ctx.focused = UiTaps::of(engine).focused();
        ctx.textures = ui_textures.get();
        DrawUi(ui_layout, ctx, fonts.ui);
        ui_textures->Collect();
    }

    // Every program drawn once, unseen, and waited for, before the first frame: drivers that
    // build shaders at first use do it now, so the first frame shown is as quick as the next.
    void warm_up() {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        renderer->Warm(dw, dh);
        ui_pass->Warm(dw, dh);
        gl::finish();
    }

    // The whole frame into the back buffer; `measure` leaves the texts out or lists them.
    void render(const GuiTexts& measure = {}) {
        int dw = 0, dh = 0;
        SDL_GL_GetDrawableSize(window, &dw, &dh);
        Vector2 ws = window_size();
        DrawOptions o;
        o.aspect = dh > 0 ? static_cast<float>(dw) / static_cast<float>(dh) : 16.0f / 9.0f;
        o.debug_colliders = debug_colliders;
        builder->Build(engine, o, list);
        Gui& g = engine.gui();
        LayoutUi(engine, g.screen_width(), g.screen_height(), ui_layout);
        if (DrawsFader(ui_layout)) list.fader = Color::clear();  // drawn with its canvas
        renderer->Draw(list, dw, dh);

        // ImGui: the immediate GUI's pass, then the overlay.
        ImGuiIO& io = ImGui::GetIO();
        if (options.scripted) {
            io.DisplaySize = ImVec2(ws.x, ws.y);
            io.DisplayFramebufferScale =
                ImVec2(ws.x > 0 ? dw / ws.x : 1.0f, ws.y > 0 ? dh / ws.y : 1.0f);
            io.DeltaTime = 1.0f / 60.0f;
            Vector2 m = scripted_mouse.value_or(Vector2{-1e6f, -1e6f});
            io.MousePos = ImVec2(m.x, m.y);
        } else {
            ImGui_ImplSDL2_NewFrame();
        }
        ImGui::NewFrame();
        Vector2 scale = to_gui();
        Vector2 to_window{scale.x > 0 ? 1 / scale.x : 1, scale.y > 0 ? 1 / scale.y : 1};
        ImVec2 mouse = io.MousePos;
        draw_canvases(to_window, measure);
        GuiTexts gui_measure = measure;
        gui_measure.px_per_unit = dh > 0 ? static_cast<float>(dh) / 720 : 1;
        DrawGuiPass(engine.gui().last_pass(), to_window, fonts.gui, {mouse.x, mouse.y},
                    io.MouseDown[0], gui_measure);
        if (overlay) DrawOverlay(engine, frame_times, options.title);
        ImGui::Render();
        ui_pass->Draw(*ImGui::GetDrawData());
    }
};

namespace {

#ifdef __EMSCRIPTEN__
// clang-format off
// The page's safe area (CSS env(safe-area-inset-*), which web/page.js reads into
// Module.patrolSafeInsets), in CSS pixels: left, top, right, bottom.
EM_JS(void, page_safe_insets, (float* to), {
    const i = Module.patrolSafeInsets || [0, 0, 0, 0];
    for (let k = 0; k < 4; ++k) HEAPF32[(to >> 2) + k] = i[k];
});
// Whether the page's address says that nobody watches it (?draw=screenshots).
EM_JS(int, page_unwatched, (), { return Module.patrolUnwatched ? 1 : 0; });
// clang-format on
#endif

// The display variables that are set, as "DISPLAY=:0" (both when both are).
std::string named_displays() {
    std::string named;
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(var);
        if (!value || !*value) continue;
        if (!named.empty()) named += ", ";
        named += std::string(var) + "=" + value;
    }
    return named;
}

// Starts SDL's `systems` on a display someone can see, or on the driver SDL_VIDEODRIVER names.
// SDL falls back to its offscreen driver when a named display does not answer; that is refused
// unless the offscreen driver was asked for.
bool init_video(Uint32 systems, std::string& error) {
#ifdef __EMSCRIPTEN__
    // The page's canvas is the display.
    if (SDL_InitSubSystem(systems) == 0) return true;
    error = std::string("window: the page's canvas does not start (") + SDL_GetError() + ")";
    return false;
#endif
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool driver_asked = asked && *asked;
    const std::string displays = named_displays();
    if (displays.empty() && !driver_asked) {
        // Checked before SDL looks, so that the answer is this one line.
        error = "window: no display (DISPLAY and WAYLAND_DISPLAY are unset)";
        return false;
    }
    if (SDL_InitSubSystem(systems) != 0) {
        error = driver_asked
                    ? std::string("window: the video driver SDL_VIDEODRIVER=") + asked +
                          " does not start (" + SDL_GetError() + ")"
                    : "window: cannot open the display " + displays + " (" + SDL_GetError() + ")";
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "offscreen" &&
        !(driver_asked && std::string(asked) == "offscreen")) {
        SDL_QuitSubSystem(systems);
        error = "window: cannot open the display " + displays +
                " (SDL fell back to its offscreen driver, which nobody would see; "
                "SDL_VIDEODRIVER=offscreen asks for it)";
        return false;
    }
    return true;
}

}  // namespace

bool Window::CheckDisplay(std::string& error) {
    if (!init_video(SDL_INIT_VIDEO, error)) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return true;
}

std::unique_ptr<Window> Window::Open(Engine& engine, const WindowOptions& options,
                                     std::string& error) {
    // Fingers are handled as fingers; SDL must not turn them into a second, mouse, click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A played window turns Ctrl+C and SIGTERM into a close, so that progress and a recording are
    // written on the way out; scripted runs leave signals alone.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, options.scripted ? "1" : "0");
    Uint32 systems = SDL_INIT_VIDEO | (options.scripted ? 0 : SDL_INIT_GAMECONTROLLER);
    if (!init_video(systems, error)) return nullptr;
    auto impl = std::make_unique<Impl>(engine, options);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gl::kRequiredVersion / 10);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gl::kRequiredVersion % 10);
#ifdef __EMSCRIPTEN__
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (!options.scripted && options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    impl->window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
    if (!impl->window) {
        error = std::string("window: the window cannot be opened (") + SDL_GetError() + ")";
        return nullptr;
    }
    impl->context = SDL_GL_CreateContext(impl->window);
    if (!impl->context || gl::read_capabilities().version < gl::kRequiredVersion) {
        error = std::string("window: ") + gl::kRequiredName + " is not available (" +
                (impl->context ? "the driver offers less" : SDL_GetError()) + ")";
        return nullptr;
    }
    SDL_GL_MakeCurrent(impl->window, impl->context);
    bool vsync = !options.scripted && engine.settings().GetBool("window.vsync", true);
    SDL_GL_SetSwapInterval(vsync ? 1 : 0);

    const std::vector<std::string> mesh_problems =
        impl->meshes.LoadFolder(options.assets_dir + "/meshes");
    // A mesh file that does not parse is a bad file, as a scene file is; a bad mesh in a good
    // file only leaves that mesh out.
    const std::string& bad_file = impl->meshes.first_bad_file();
    for (const std::string& p : mesh_problems)
        if (p != bad_file) std::fprintf(stderr, "window: %s\n", p.c_str());
    if (!bad_file.empty()) {
        error = "window: " + bad_file;
        return nullptr;
    }
    impl->fences = std::make_unique<gl::FrameFences>(2);
    impl->renderer = std::make_unique<GlRenderer>();
    if (std::string err = impl->renderer->Init(options.assets_dir + "/textures"); !err.empty()) {
        error = "window: " + err;
        return nullptr;
    }
    impl->builder = std::make_unique<DrawListBuilder>(impl->meshes);
    impl->ui_textures = std::make_unique<PictureTextures>(GlPictureBackend());
    impl->input = std::make_unique<SdlInput>(engine.settings());
    impl->debug_colliders = engine.settings().GetBool("render.debug_colliders", false);
    impl->overlay = engine.settings().GetBool("window.overlay", false);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    impl->imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(impl->window, impl->context);
    if (!impl->imgui_sdl) {
        error = "window: the GUI back end does not start";
        return nullptr;
    }
    impl->ui_pass = std::make_unique<GlUiPass>();
    if (std::string err = impl->ui_pass->Init(); !err.empty()) {
        error = "window: " + err;
        return nullptr;
    }
    impl->load_fonts();
    impl->warm_up();
    if (!options.scripted) {
        // The GUI is laid out at the window's size (logical pixels, not the drawable's).
        Vector2 ws = impl->window_size();
        engine.gui().set_screen(static_cast<int>(ws.x), static_cast<int>(ws.y));
    }
    return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because Impl is an incomplete type in the header, where unique_ptr could not delete
// it.
Window::~Window() = default;

bool Window::PollEvents() {
    Impl& w = *impl_;
    bool open = true;
#ifdef __EMSCRIPTEN__
    // A played page lays its UI out clear of the device's notch and corners, as the page says
    // them; a scripted run keeps the screen rule, as natively.
    if (!w.options.scripted) {
        float i[4] = {};
        page_safe_insets(i);
        SetDeviceSafeInsets(SafeInsets{i[0], i[1], i[2], i[3]});
    }
#endif
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) open = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) open = false;
        if (w.options.scripted) continue;  // a scripted run takes its input from the script
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Vector2 ws = w.window_size();
            w.engine.gui().set_screen(static_cast<int>(ws.x), static_cast<int>(ws.y));
        }
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            if (e.key.keysym.sym == w.input->overlay_key()) {
                w.overlay = !w.overlay;
                continue;
            }
            if (e.key.keysym.sym == w.input->debug_key()) {
                w.debug_colliders = !w.debug_colliders;
                continue;
            }
        }
        bool ui_wants_mouse = w.overlay && ImGui::GetIO().WantCaptureMouse;
        const Gui& gui = w.engine.gui();
        const Vector2 gui_size{static_cast<float>(gui.screen_width()),
                               static_cast<float>(gui.screen_height())};
        if (std::string notice =
                w.input->Handle(e, w.engine.input(), w.to_gui(), gui_size, ui_wants_mouse);
            !notice.empty())
            std::fprintf(stderr, "%s\n", notice.c_str());
    }
    return open;
}

void Window::Present() {
    if (minimized()) return;
    impl_->render();
    SDL_GL_SwapWindow(impl_->window);
    impl_->fences->end_frame();
}

void Window::Render() {
    impl_->render();
}

void Window::Finish() {
    gl::finish();
}

Picture Window::Capture() {
    impl_->render();
    return read_back();
}

std::vector<TextContrast> Window::MeasureTextContrast() {
    impl_->render();
    Picture with = read_back();
    std::vector<DrawnText> texts;
    impl_->render({.hide = true, .drawn = &texts});
    Picture without = read_back();
    return MeasureContrast(with, without, texts);
}

Picture Window::read_back() {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(impl_->window, &dw, &dh);
    return gl::read_back_buffer(dw, dh);
}

bool Window::offscreen() const {
#ifdef __EMSCRIPTEN__
    // A page's canvas is seen, unless its address says nobody watches (a test's).
    return page_unwatched() != 0;
#endif
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::string_view(driver) == "offscreen";
}

bool Window::minimized() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Window::add_frame_time(double ms) {
    impl_->frame_times.push_back(static_cast<float>(ms));
    // Keeps the newest 240 times, about four seconds at 60 frames a second; the 241st pushes out
    // the oldest.
    while (impl_->frame_times.size() > 240)
        impl_->frame_times.pop_front();
}

void Window::set_overlay(bool on) {
    impl_->overlay = on;
}
void Window::set_debug_colliders(bool on) {
    impl_->debug_colliders = on;
}
bool Window::overlay() const {
    return impl_->overlay;
}
bool Window::debug_colliders() const {
    return impl_->debug_colliders;
}
void Window::set_scripted_mouse(std::optional<Vector2> p) {
    impl_->scripted_mouse = p;
}

// Stops at the first step that fails and returns its message. An existing file of the same name is
// overwritten.
std::string WriteScreenshot(const Picture& picture, const std::string& folder,
                            const std::string& name) {
    // The name may not lead out of `folder`, so separators, "." and ".." are refused before
    // anything is created. A dot inside is fine: "a.b" becomes "a.b.png".
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..")
        return "screenshot name '" + name + "' must be a plain file name";
    std::error_code ec;
    // Creates missing parents as well; a folder that already exists is no error.
    fs::create_directories(folder, ec);
    if (ec) return "cannot create the folder " + folder + ": " + ec.message();
    std::vector<uint8_t> bytes;
    if (!EncodePng(picture, bytes)) return "the picture cannot be encoded as PNG";
    std::string path = (fs::path(folder) / (name + ".png")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open shows up here too, since writing to a stream that did not open leaves it
    // failed.
    if (!out) return "cannot write " + path;
    return {};
}

}  // namespace platform::window
