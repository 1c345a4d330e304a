#pragma once
// The library side of C++20 coroutines. libc++ 13 (the web build's standard library) has it only
// as <experimental/coroutine>, which clang 14 also accepts for the language side; its names are
// brought into std here, so the rest of the code writes std::coroutine_handle everywhere.

#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
