// Stand-in for a backend header: only patrol_backend_curl may include it.
#error \
    "<curl/multi.h> is private to the platform target patrol_backend_curl; use platform/services/http.h"
