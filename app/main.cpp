// patrol: the game. Verbs: play, run, lint, scenes, dump (headless) and window.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <iostream>

#include <CLI/CLI.hpp>

#include "app/cli.h"

int main(int argc, char** argv) {
    const int status = app::Main(argc, argv, std::cout);
#ifdef __EMSCRIPTEN__
    // In a page a played game goes on after main, from the browser's frames; a verb that has
    // ended (a scenario run) tells the page its status.
    std::cout.flush();
    EM_ASM(
        {
            if (Module.patrolExited) Module.patrolExited($0);
        },
        status);
#endif
    return status;
}
