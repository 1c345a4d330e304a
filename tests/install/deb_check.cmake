# Builds the Debian package from this build (`cpack -G DEB`) and reads it back: the executable,
# the assets, the desktop entry, every icon and the AppStream file are in it, under /usr; the
# entry names /usr/bin/patrol; the package depends on the libraries the executable links (as
# dpkg-shlibdeps found them) and on what it loads at run time.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -P deb_check.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run out)
    execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "`${ARGN}` exited ${rc}:\n${text}\n${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

run(made ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}\n${made}")
endif()

run(contents dpkg-deb --contents ${debs})
set(id org.patrolmissions.PatrolMissions)
foreach(f ./usr/bin/patrol ./usr/share/patrol/assets/scenes/Splash.json
          ./usr/share/applications/${id}.desktop ./usr/share/metainfo/${id}.metainfo.xml
          ./usr/share/icons/hicolor/scalable/apps/${id}.svg
          ./usr/share/icons/hicolor/16x16/apps/${id}.png
          ./usr/share/icons/hicolor/512x512/apps/${id}.png)
    string(REPLACE "." "\\." pattern "${f}")
    if(NOT contents MATCHES " ${pattern}\n")
        message(FATAL_ERROR "not in the package: ${f}\n${contents}")
    endif()
endforeach()
if(NOT contents MATCHES "root/root")
    message(FATAL_ERROR "files not owned by root:\n${contents}")
endif()

run(depends dpkg-deb --field ${debs} Depends)
foreach(lib libsdl2 libepoxy0 libbullet libcurl4 libsqlite3 libpng16 libturbojpeg0 libpugixml
        libstdc\\+\\+6 "libgl1 \\| libegl1" fonts-dejavu-core)
    if(NOT depends MATCHES "(^|, )${lib}")
        message(FATAL_ERROR "the package does not depend on ${lib}: ${depends}")
    endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR}/root)
run(unpacked dpkg-deb --extract ${debs} ${WORK_DIR}/root)
set(desktop ${WORK_DIR}/root/usr/share/applications/${id}.desktop)
file(READ ${desktop} entry)
if(NOT entry MATCHES "\nExec=\"/usr/bin/patrol\" window\n")
    message(FATAL_ERROR "the packaged entry does not start /usr/bin/patrol:\n${entry}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
