// Stand-in for a backend header: only patrol_backend_picture may include it.
#error \
    "<jpeglib.h> is private to the platform target patrol_backend_picture; use platform/services/picture.h"
