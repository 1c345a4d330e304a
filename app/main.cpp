// patrol: the game, headless. Verbs: play, run, lint, scenes, dump.
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/cli.h"

int main(int argc, char** argv) {
    return app::Main(argc, argv, std::cout);
}
