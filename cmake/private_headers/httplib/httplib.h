// Stand-in for a backend header: only patrol_app (app/promo_server.cpp) may include it.
#error \
    "<httplib.h> is private to the platform target patrol_app (app/promo_server.cpp); use app/promo_server.h"
