# Installs the build into a new prefix and runs the installed executable from another folder:
# it must find the installed assets (not the source tree's), lint every scene and pass a
# scenario, play headless; the desktop entry, the icons and the AppStream file must be there
# (and valid), every installed file in the install manifest, and the entry's command must open
# the game's window (here on SDL's offscreen driver, for a few frames). Then the uninstall
# removes it all.
# cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -P install_check.cmake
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
set(id org.patrolmissions.PatrolMissions)
set(desktop ${prefix}/share/applications/${id}.desktop)
set(metainfo ${prefix}/share/metainfo/${id}.metainfo.xml)
set(icons ${prefix}/share/icons/hicolor)
foreach(f ${exe} ${assets}/scenes/Splash.json ${desktop} ${metainfo}
          ${icons}/scalable/apps/${id}.svg)
    if(NOT EXISTS ${f})
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
file(GLOB sources RELATIVE ${assets} ${assets}/*.cpp ${assets}/*/*.cpp)
if(sources)
    message(FATAL_ERROR "generator sources installed with the assets: ${sources}")
endif()

# Every file installed is in the manifest, and nothing else is.
file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/*)
file(STRINGS ${BUILD_DIR}/install_manifest.txt manifest)
list(SORT installed)
list(SORT manifest)
if(NOT installed STREQUAL manifest)
    set(missing ${installed})
    list(REMOVE_ITEM missing ${manifest})
    message(FATAL_ERROR "installed but not in install_manifest.txt: ${missing}")
endif()

file(READ ${desktop} entry)
if(NOT entry MATCHES "Exec=\"${prefix}/bin/patrol\" window\n" OR NOT entry MATCHES "Icon=${id}\n"
   OR NOT entry MATCHES "Terminal=false\n")
    message(FATAL_ERROR "desktop entry:\n${entry}")
endif()
# The icon at every size of the theme: a PNG of that side, 8-bit RGBA (a real alpha channel).
foreach(side 16 32 48 64 128 256 512)
    set(icon ${icons}/${side}x${side}/apps/${id}.png)
    if(NOT EXISTS ${icon})
        message(FATAL_ERROR "not installed: ${icon}")
    endif()
    file(READ ${icon} head LIMIT 26 HEX)
    math(EXPR side_hex "${side}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" side_hex ${side_hex})
    string(LENGTH ${side_hex} digits)
    while(digits LESS 8)
        string(PREPEND side_hex 0)
        math(EXPR digits "${digits} + 1")
    endwhile()
    string(TOLOWER ${side_hex} side_hex)
    if(NOT head STREQUAL "89504e470d0a1a0a0000000d49484452${side_hex}${side_hex}0806")
        message(FATAL_ERROR "${icon} is no ${side}x${side} RGBA PNG: ${head}")
    endif()
endforeach()
# The desktop's and the software centres' own checks (scripts/setup installs them).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
run(COMMAND ${DESKTOP_FILE_VALIDATE} ${desktop})
find_program(APPSTREAMCLI appstreamcli REQUIRED)
run(COMMAND ${APPSTREAMCLI} validate --no-net ${metainfo})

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
string(REGEX MATCH "\nExec=\"([^\"]+)\" ([^\n]+)\n" exec_line "${entry}")
run(COMMAND ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} --quit-after-frames 3)
unset(ENV{SDL_VIDEODRIVER})
unset(ENV{LSAN_OPTIONS})
# A scene only the installed copy has: the executable reads the installed folder.
file(WRITE ${assets}/scenes/InstalledOnly.json "{\"objects\": []}\n")
run(COMMAND ${exe} scenes EXPECT "(^|\n)InstalledOnly\n")
file(REMOVE ${assets}/scenes/InstalledOnly.json)

# The uninstall target takes away every installed file and the game's own folders.
run(COMMAND ${CMAKE_COMMAND} -DMANIFEST=${BUILD_DIR}/install_manifest.txt
    -P ${SOURCE_DIR}/cmake/uninstall.cmake)
file(GLOB_RECURSE left LIST_DIRECTORIES false ${prefix}/*)
if(left OR EXISTS ${prefix}/share/patrol)
    message(FATAL_ERROR "left after the uninstall: ${left}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
