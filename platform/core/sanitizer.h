#pragma once
// AddressSanitizer's poisoning of memory a pool owns but nobody may touch, and whether the build
// runs under it. Without the sanitizer the marks cost nothing.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PATROL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(PATROL_ASAN)
#define PATROL_ASAN 1
#endif

#ifdef PATROL_ASAN
#include <sanitizer/asan_interface.h>
#define PATROL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define PATROL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define PATROL_POISON(p, n) ((void)(p), (void)(n))
#define PATROL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif
