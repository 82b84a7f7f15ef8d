# The window program.
add_executable(doroze src/main/entry/doroze.cpp)
target_link_libraries(doroze PRIVATE doroze_core)
