// Stand-in for a backend header: only patrol_backend_bullet may include it.
#error \
    "<btBulletCollisionCommon.h> is private to the platform target patrol_backend_bullet; use platform/physics/physics.h"
