include(${CMAKE_CURRENT_LIST_DIR}/embedded_assets.cmake)

# The window program.
add_executable(doroze src/main/entry/doroze.cpp)
target_link_libraries(doroze PRIVATE doroze_core doroze_assets)
