#pragma once
// Runs the built `patrol` executable (PATROL_PATROL_EXE, set for every test program) with
// `args` through the shell, standard error folded into what it returns; `env` ("NAME=value ")
// goes in front of the command.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace test_support {

inline std::string RunPatrol(const std::string& args, int& status, const std::string& env = "") {
    std::string command = env + "\"" + PATROL_PATROL_EXE + "\" " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    for (size_t n; pipe && (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    int rc = pipe ? pclose(pipe) : -1;
    status = rc >= 0 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

}  // namespace test_support
