# `cmake --install`: the executable, the assets beside it in share/, and a desktop entry with an
# icon drawn by tools/make_icon.cpp. The entry opens the game's window; `patrol play` still plays
# headless from a terminal.
include(GNUInstallDirs)

set(PATROL_INSTALL_ASSETS ${CMAKE_INSTALL_DATADIR}/patrol/assets)
# Where an installed executable finds its assets, relative to its own folder.
file(RELATIVE_PATH PATROL_ASSETS_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${PATROL_INSTALL_ASSETS})
target_compile_definitions(patrol_app PRIVATE PATROL_ASSETS_FROM_BIN="${PATROL_ASSETS_FROM_BIN}")

add_executable(patrol_make_icon tools/make_icon.cpp)
target_link_libraries(patrol_make_icon PRIVATE PNG::PNG)
set(PATROL_ICON ${CMAKE_BINARY_DIR}/patrol-missions.png)
add_custom_command(OUTPUT ${PATROL_ICON} COMMAND patrol_make_icon ${PATROL_ICON}
    DEPENDS patrol_make_icon COMMENT "Drawing the application icon")
add_custom_target(patrol_icon ALL DEPENDS ${PATROL_ICON})

install(TARGETS patrol RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${PATROL_INSTALL_ASSETS}
    PATTERN "*.cpp" EXCLUDE)
install(FILES ${PATROL_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps)
# The entry names the executable by its installed path, which is known only at install time
# (`cmake --install --prefix` may change it).
set(PATROL_APPS_DIR ${CMAKE_INSTALL_DATADIR}/applications)
string(CONFIGURE [[
    set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/@PATROL_APPS_DIR@")
    file(MAKE_DIRECTORY "${dir}")
    message(STATUS "Installing: ${dir}/patrol-missions.desktop")
    file(WRITE "${dir}/patrol-missions.desktop" "[Desktop Entry]
Type=Application
Name=Patrol Missions
Comment=Police driving missions
Exec=\"${CMAKE_INSTALL_PREFIX}/@CMAKE_INSTALL_BINDIR@/patrol\" window
Icon=patrol-missions
Terminal=false
Categories=Game;
")
]] PATROL_DESKTOP_CODE @ONLY)
install(CODE "${PATROL_DESKTOP_CODE}")
