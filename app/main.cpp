// patrol: the game. Verbs: play, run, lint, scenes, dump (headless) and window.
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/cli.h"

int main(int argc, char** argv) {
    return app::Main(argc, argv, std::cout);
}
