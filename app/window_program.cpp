// Where the window verbs run: the window program's own objects register them (window_main.cpp);
// without them, their command lines go to the window program.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <vector>

#include "app/window_main.h"

namespace app {

namespace {
// Constant-initialised, so it is null before any static initialiser runs.
const WindowVerbs* linked = nullptr;
}  // namespace

const WindowVerbs* LinkedWindowVerbs() {
    return linked;
}

bool LinkWindowVerbs(const WindowVerbs* verbs) {
    linked = verbs;
    return true;
}

std::string WindowProgramPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "patrol-window";
    return (exe.parent_path() / "patrol-window").string();
}

int ExecWindowProgram(int argc, char** argv, std::ostream& out) {
    const std::string program = WindowProgramPath();
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    // Whatever this process wrote must come out before the other one writes.
    out.flush();
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    execv(program.c_str(), args.data());
    out << "patrol: cannot start the window program " << program << ": " << std::strerror(errno)
        << " (it is built and installed beside patrol)\n";
    return 2;
}

}  // namespace app
