#pragma once
#include <iosfwd>

namespace app {
// The executable's command line; returns the exit status.
int Main(int argc, char** argv, std::ostream& out);
}  // namespace app
