# The web game: build/web/patrol.html with patrol.js, patrol.wasm and patrol.data (the assets and
# the two fonts, preloaded into the page's file system), and the unit tests under node.

# Emscripten's optimiser (run at link time, under node) finds its JavaScript parser, Debian's
# node-acorn, only through NODE_PATH.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The page finds its assets by $PATROL_ASSETS (web/page.js sets it); nothing is installed.
target_compile_definitions(patrol_app PRIVATE PATROL_ASSETS_FROM_BIN="../assets")

# The page: the same program as the native one, its window verbs in the page's canvas.
set(PATROL_FONT_DIR /usr/share/fonts/truetype/dejavu)
add_executable(patrol app/main.cpp)
patrol_link_all(patrol)
patrol_keep_backends_out(patrol)
set_target_properties(patrol PROPERTIES SUFFIX ".html")
set(web_page ${CMAKE_SOURCE_DIR}/web)
target_link_options(patrol PRIVATE
    "SHELL:--shell-file ${web_page}/shell.html"
    "SHELL:--pre-js ${web_page}/page.js"
    # Emscripten 3.1.6 minifies HTML with a tool that Debian does not ship.
    -sMINIFY_HTML=0
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=64MB
    -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','ENV','ccall']"
    # SDL's audio back end calls these from its JavaScript (a file: their names begin with $).
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${web_page}/library_functions.json
    # The assets under /assets, less the promotion feed (served beside the page); the fonts
    # where the native game finds them. (SHELL: keeps each pair: CMake drops repeated options.)
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
    "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/assets/promo"
    "SHELL:--preload-file ${PATROL_FONT_DIR}/DejaVuSans.ttf@${PATROL_FONT_DIR}/DejaVuSans.ttf"
    "SHELL:--preload-file ${PATROL_FONT_DIR}/DejaVuSans-Bold.ttf@${PATROL_FONT_DIR}/DejaVuSans-Bold.ttf")
set_property(TARGET patrol APPEND PROPERTY LINK_DEPENDS ${web_page}/shell.html ${web_page}/page.js)

# The core and services unit tests under node, on the machine's own files (NODERAWFS). A test
# that needs what a browser has not (processes, file locks, fork) skips itself there.
enable_testing()
foreach(name core services)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
    add_executable(test_${name} ${srcs})
    target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    patrol_link_all(test_${name})
    target_link_libraries(test_${name} PRIVATE GTest::gtest_main GTest::gmock)
    target_compile_definitions(test_${name} PRIVATE PATROL_PATROL_EXE="patrol"
        PATROL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    target_link_options(test_${name} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1
        -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
    add_test(NAME web.test_${name} COMMAND node --no-experimental-fetch
        $<TARGET_FILE:test_${name}>)
endforeach()
