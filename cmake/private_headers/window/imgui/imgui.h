// Stand-in for a window library header: only patrol_window may include it.
#error \
    "<imgui/imgui.h> is private to the platform target patrol_window; the game sees the window only through the engine's services"
