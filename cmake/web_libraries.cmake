# The libraries of the web build, from the prefix scripts/web-libs makes (PATROL_WEB_PREFIX):
# imported targets under the names the native build's packages give, so that the targets of the
# project are declared once for both.
set(PATROL_WEB_PREFIX "" CACHE PATH "The web libraries' prefix (made by scripts/web-libs)")
if(NOT EXISTS "${PATROL_WEB_PREFIX}/done")
    message(FATAL_ERROR "PATROL_WEB_PREFIX (${PATROL_WEB_PREFIX}) holds no web libraries: "
        "scripts/web builds them")
endif()
set(web_include ${PATROL_WEB_PREFIX}/include)
set(web_lib ${PATROL_WEB_PREFIX}/lib)

# NAME [INCLUDES dirs] [LIBS files] [OPTIONS link options]
function(patrol_web_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INCLUDES;LIBS;OPTIONS")
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    if(arg_INCLUDES)
        target_include_directories(${name} SYSTEM INTERFACE ${arg_INCLUDES})
    endif()
    target_link_libraries(${name} INTERFACE ${arg_LIBS})
    target_link_options(${name} INTERFACE ${arg_OPTIONS})
endfunction()

patrol_web_library(nlohmann_json::nlohmann_json INCLUDES ${web_include})
patrol_web_library(CLI11::CLI11 INCLUDES ${web_include})
patrol_web_library(Threads::Threads)  # the web build runs on one thread
patrol_web_library(SQLite::SQLite3 INCLUDES ${web_include} LIBS ${web_lib}/libsqlite3.a)
patrol_web_library(pugixml::pugixml INCLUDES ${web_include} LIBS ${web_lib}/libpugixml.a)
patrol_web_library(PNG::PNG INCLUDES ${web_include} LIBS ${web_lib}/libpng.a ${web_lib}/libz.a)
patrol_web_library(PkgConfig::TURBOJPEG INCLUDES ${web_include} LIBS ${web_lib}/libturbojpeg.a)
patrol_web_library(GTest::gtest_main INCLUDES ${web_include}
    LIBS ${web_lib}/libgtest_main.a ${web_lib}/libgtest.a)
patrol_web_library(GTest::gmock INCLUDES ${web_include} LIBS ${web_lib}/libgmock.a)
set(BULLET_INCLUDE_DIRS ${web_include}/bullet)
set(BULLET_LIBRARIES ${web_lib}/libBulletDynamics.a ${web_lib}/libBulletCollision.a
    ${web_lib}/libLinearMath.a)
# Not a system folder: emscripten's own SDL 1 headers sit among those, and these go first.
patrol_web_library(PkgConfig::SDL2 LIBS ${web_lib}/libSDL2.a)
target_include_directories(PkgConfig::SDL2 INTERFACE ${web_include}/SDL2)
# WebGL 2 (OpenGL ES 3.0) from emscripten's own GL library.
patrol_web_library(PkgConfig::EPOXY OPTIONS
    -sUSE_WEBGL2=1 -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
patrol_web_library(PkgConfig::IMGUI INCLUDES ${web_include}/imgui LIBS ${web_lib}/libimgui.a)
set(IMGUI_BACKENDS_INCLUDE ${web_include}/imgui/backends)
set(IMGUI_BACKENDS_DIR ${PATROL_WEB_PREFIX}/share/imgui)
