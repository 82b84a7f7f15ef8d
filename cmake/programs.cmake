include(${CMAKE_CURRENT_LIST_DIR}/embedded_assets.cmake)

# The window program: the core with the GTK and WebKitGTK layer.
pkg_check_modules(WINDOW_DEPS REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 gdk-x11-3.0
  fontconfig)
file(GLOB_RECURSE GTK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/gtk/*.cpp)
list(REMOVE_ITEM GTK_SOURCES ${DOROZE_GIO_SOURCES})
add_executable(doroze ${GTK_SOURCES})
target_link_libraries(doroze PRIVATE doroze_core doroze_desktop_gio doroze_assets
  PkgConfig::WINDOW_DEPS)
add_dependencies(doroze doroze_modules)

# The desktop entry and the hicolor icons, from the same identity as the program.
configure_file(${CMAKE_SOURCE_DIR}/packaging/desktop-entry.in
               ${CMAKE_BINARY_DIR}/${DOROZE_IDENTIFIER}.desktop @ONLY)
include(GNUInstallDirs)
install(TARGETS doroze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/${DOROZE_IDENTIFIER}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# The loopback test host (tests only, never installed).
file(GLOB DOROZE_TESTHOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/testhost/*.cpp)
add_executable(doroze-testhost ${DOROZE_TESTHOST_SOURCES})
target_link_libraries(doroze-testhost PRIVATE doroze_core doroze_assets)
add_dependencies(doroze-testhost doroze_modules)

# The floor of the start-up benchmark: GTK and one web view with a one-line page, nothing of ours
# but the rendering choice.
add_executable(doroze-webkit-floor bench/tools/webkit_floor.cpp src/platform/gtk/rendering.cpp
               src/platform/gtk/startup_trace.cpp)
target_include_directories(doroze-webkit-floor PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(doroze-webkit-floor PRIVATE PkgConfig::WINDOW_DEPS)
