#pragma once
// The harnesses never reach the network: every proxy the HTTP service could take points at a
// closed local port, and no host is exempt from it.

#include <cstdlib>

namespace fuzz {

inline void KeepOffTheNetwork() {
    for (const char* var : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        setenv(var, "http://127.0.0.1:1", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
}

}  // namespace fuzz
