// Stand-in for a backend header: only patrol_backend_sqlite may include it.
#error \
    "<sqlite3.h> is private to the platform target patrol_backend_sqlite; use platform/services/prefs.h"
