# The tests check the table the programs carry.
target_link_libraries(doroze_tests PRIVATE doroze_assets)

# The window program under Xvfb.
pkg_check_modules(X11_DEPS REQUIRED IMPORTED_TARGET x11)
add_executable(doroze-x11-probe tests/smoke/x11_probe.cpp)
target_link_libraries(doroze-x11-probe PRIVATE PkgConfig::X11_DEPS)
add_test(NAME WindowSmoke.StartsShowsAnswersAndEnds
         COMMAND ${CMAKE_SOURCE_DIR}/tests/smoke/window_smoke.sh $<TARGET_FILE:doroze>
                 $<TARGET_FILE:doroze-x11-probe>)
set_tests_properties(WindowSmoke.StartsShowsAnswersAndEnds PROPERTIES TIMEOUT 300)
add_dependencies(doroze_tests doroze-testhost)
if(TARGET bench_embedded_assets)
  target_link_libraries(bench_embedded_assets PRIVATE doroze_assets)
endif()

# A bare view of the window's engine, for opening exported pages in the window tests.
add_executable(doroze-page-probe tests/smoke/page_probe.cpp)
target_link_libraries(doroze-page-probe PRIVATE PkgConfig::WINDOW_DEPS)
add_dependencies(doroze_tests doroze-page-probe)

# What the display shows, for the window tests that look at the window's own native screens.
add_executable(doroze-screen-grab tests/smoke/screen_grab.cpp)
target_link_libraries(doroze-screen-grab PRIVATE PkgConfig::WINDOW_DEPS)
add_dependencies(doroze_tests doroze-screen-grab)
