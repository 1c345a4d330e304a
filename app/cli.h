#pragma once
#include <iosfwd>

namespace app {
// The game's version, "MAJOR.MINOR.PATCH" (the project's).
const char* Version();
// The executable's command line; returns the exit status.
int Main(int argc, char** argv, std::ostream& out);
}  // namespace app
