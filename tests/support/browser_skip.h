#pragma once
// A test that needs what a browser page has not (other processes, fork, file locks, a second
// connection to the file the game's store holds) skips itself in the web build, saying why.

#include <gtest/gtest.h>

#ifdef __EMSCRIPTEN__
#define SKIP_IN_BROWSER(why) GTEST_SKIP() << "not in a browser page: " << (why)
#else
#define SKIP_IN_BROWSER(why) static_cast<void>(0)
#endif
