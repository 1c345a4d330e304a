# Installs the build into a new prefix and runs the installed executable from another folder:
# it must find the installed assets (not the source tree's), lint every scene and pass a
# scenario, play headless; the desktop entry and its icon must be there, and the entry's command
# must open the game's window (here on SDL's offscreen driver, for a few frames).
# cmake -DBUILD_DIR=... -DWORK_DIR=... -P install_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(elsewhere ${WORK_DIR}/elsewhere)
file(MAKE_DIRECTORY ${elsewhere})

function(run)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "EXPECT" "COMMAND")
    execute_process(COMMAND ${arg_COMMAND} WORKING_DIRECTORY ${elsewhere}
        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "`${arg_COMMAND}` exited ${rc}:\n${out}\n${err}")
    endif()
    if(arg_EXPECT AND NOT out MATCHES "${arg_EXPECT}")
        message(FATAL_ERROR "`${arg_COMMAND}` printed no \"${arg_EXPECT}\":\n${out}")
    endif()
endfunction()

run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(exe ${prefix}/bin/patrol)
set(assets ${prefix}/share/patrol/assets)
foreach(f ${exe} ${assets}/scenes/Splash.json ${prefix}/share/applications/patrol-missions.desktop
          ${prefix}/share/icons/hicolor/64x64/apps/patrol-missions.png)
    if(NOT EXISTS ${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(GLOB sources RELATIVE ${assets} ${assets}/*.cpp ${assets}/*/*.cpp)
if(sources)
    message(FATAL_ERROR "generator sources installed with the assets: ${sources}")
endif()
file(READ ${prefix}/share/applications/patrol-missions.desktop entry)
if(NOT entry MATCHES "Exec=\"${prefix}/bin/patrol\" window\n" OR NOT entry MATCHES "Icon=patrol-missions\n"
   OR NOT entry MATCHES "Terminal=false\n")
    message(FATAL_ERROR "desktop entry:\n${entry}")
endif()
file(READ ${prefix}/share/icons/hicolor/64x64/apps/patrol-missions.png magic LIMIT 8 HEX)
if(NOT magic STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "the icon is not a PNG: ${magic}")
endif()

# Nothing may point it at the source tree.
unset(ENV{PATROL_ASSETS})
set(ENV{HOME} ${WORK_DIR})
unset(ENV{XDG_DATA_HOME})
run(COMMAND ${exe} lint EXPECT " 0 problems")
run(COMMAND ${exe} run ${assets}/scenarios/fe_rate_counter.json)
run(COMMAND ${exe} play --fresh --level 1 EXPECT "Level Complete")
# The entry's command, as a desktop would start it, in a window drawn offscreen. Under the
# sanitizers the leak check is off for it, as for the window tests: Mesa's driver, unloaded at
# exit, leaves allocations the leak checker cannot name.
set(ENV{SDL_VIDEODRIVER} offscreen)
set(ENV{LIBGL_ALWAYS_SOFTWARE} 1)
set(ENV{LP_NUM_THREADS} 2)
set(ENV{LSAN_OPTIONS} detect_leaks=0)
run(COMMAND ${exe} window --quit-after-frames 3)
unset(ENV{SDL_VIDEODRIVER})
unset(ENV{LSAN_OPTIONS})
# A scene only the installed copy has: the executable reads the installed folder.
file(WRITE ${assets}/scenes/InstalledOnly.json "{\"objects\": []}\n")
run(COMMAND ${exe} scenes EXPECT "(^|\n)InstalledOnly\n")
file(REMOVE_RECURSE ${WORK_DIR})
