// Stand-in for a backend header: only patrol_backend_pugixml may include it.
#error \
    "<pugiconfig.hpp> is private to the platform target patrol_backend_pugixml; use platform/services/xml.h"
