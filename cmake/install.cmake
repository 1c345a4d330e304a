# `cmake --install` and the Debian package: the executable, the assets beside it in share/, a
# desktop entry, the icons (drawn by tools/make_icon.cpp) in the hicolor theme and an AppStream
# file. Every file goes through an install rule, so every one is in install_manifest.txt and in
# the package. The entry opens the game's window; `patrol play` plays headless from a terminal.
include(GNUInstallDirs)

# The name the desktop, the icon theme and AppStream know the game by.
set(PATROL_APP_ID org.patrolmissions.PatrolMissions)

set(PATROL_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/patrol/assets)
# Where an installed executable finds its assets, relative to its own folder.
file(RELATIVE_PATH PATROL_ASSETS_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${PATROL_INSTALL_ASSETS})
target_compile_definitions(patrol_app PRIVATE PATROL_ASSETS_FROM_BIN="${PATROL_ASSETS_FROM_BIN}")

# The icons: every size of the theme and the SVG, in build/icons/hicolor/.
add_executable(patrol_make_icon tools/make_icon.cpp)
target_link_libraries(patrol_make_icon PRIVATE PNG::PNG)
set(PATROL_ICONS ${CMAKE_BINARY_DIR}/icons)
set(PATROL_ICON_STAMP ${PATROL_ICONS}/hicolor/scalable/apps/${PATROL_APP_ID}.svg)
add_custom_command(OUTPUT ${PATROL_ICON_STAMP}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${PATROL_ICONS}
    COMMAND patrol_make_icon ${PATROL_ICONS} ${PATROL_APP_ID}
    DEPENDS patrol_make_icon COMMENT "Drawing the application icons")
add_custom_target(patrol_icon ALL DEPENDS ${PATROL_ICON_STAMP})

# `patrol window` runs the window program installed beside it.
install(TARGETS patrol patrol-window RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${PATROL_INSTALL_ASSETS}
    PATTERN "*.cpp" EXCLUDE)
install(DIRECTORY ${PATROL_ICONS}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
configure_file(${CMAKE_SOURCE_DIR}/cmake/metainfo.xml.in
    ${CMAKE_BINARY_DIR}/${PATROL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${PATROL_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The entry names the executable by its installed path, which is known only at install time
# (`cmake --install --prefix` may change it): it is written then, and installed by file(INSTALL),
# which puts it in the manifest as every other rule does.
set(PATROL_DESKTOP_DIR ${CMAKE_INSTALL_DATADIR}/applications)
string(CONFIGURE [[
    set(entry "${CMAKE_CURRENT_BINARY_DIR}/desktop/@PATROL_APP_ID@.desktop")
    file(WRITE "${entry}" "[Desktop Entry]
Type=Application
Name=Patrol Missions
GenericName=Police driving game
Comment=Drive a police car through ten missions in a small town
Exec=\"${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/patrol\" window
TryExec=${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/patrol
Icon=@PATROL_APP_ID@
Terminal=false
Categories=Game;ArcadeGame;
Keywords=police;driving;car;missions;
StartupWMClass=patrol
")
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@PATROL_DESKTOP_DIR@" TYPE FILE FILES "${entry}")
]] PATROL_DESKTOP_CODE @ONLY)
install(CODE "${PATROL_DESKTOP_CODE}")

# `cmake --build BUILD --target uninstall` removes what the last install put in place.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
        -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
    COMMENT "Removing the installed files")

# The Debian package: `cpack -G DEB` in a release build (or its `package` target).
set(CPACK_PACKAGE_NAME patrol-missions)
set(CPACK_PACKAGE_VENDOR "The Patrol Missions team")
set(CPACK_PACKAGE_CONTACT "The Patrol Missions team <patrol-missions@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Police-driving game: ten missions in a small town")
set(CPACK_PACKAGE_DESCRIPTION
    "A single-player police-driving game. Drive a patrol car to pick up officers and bring them to their goals, follow a bus route, survey a market by motorbike and play two levels on foot, in ten story levels. `patrol window` plays it in a window; `patrol play` watches it play itself in a terminal.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY patrol-missions)
set(CPACK_GENERATOR DEB)
# Installed with DESTDIR, so that the prefix the install code sees is the package's own (/usr),
# not the staging folder: the desktop entry names /usr/bin/patrol.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries it links, as dpkg-shlibdeps finds them; beside them what is loaded at run
# time: OpenGL or EGL (SDL and libepoxy open them), Mesa's drivers for software GL where the
# machine has no other, and the fonts the window draws its text with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1 | libegl1, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0")
include(CPack)
