# What `cmake --install` lays out: the program, its desktop entry and its icons.

include(GNUInstallDirs)

install(TARGETS copperleaf)

# The entry names the installed program, and `--prefix` may move that, so it is written while installing.
set(desktop_entry "${PROJECT_BINARY_DIR}/${COPPERLEAF_IDENTIFIER}.desktop")
install(CODE "
    include([[${CMAKE_CURRENT_LIST_DIR}/desktop_entry.cmake]])
    write_desktop_entry([[${desktop_entry}]] [[${CMAKE_INSTALL_BINDIR}/copperleaf]]
        [[${COPPERLEAF_IDENTIFIER}]] [[${PROJECT_DESCRIPTION}]])")
install(FILES "${desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

function(install_icon file size)
    cmake_path(GET file EXTENSION extension)
    install(FILES "icons/${file}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps"
        RENAME "${COPPERLEAF_IDENTIFIER}${extension}")
endfunction()

install_icon(32x32.png 32x32)
install_icon(128x128.png 128x128)
install_icon(128x128@2x.png 256x256)
install_icon(icon.svg scalable)
