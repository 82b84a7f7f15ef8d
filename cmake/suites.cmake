# The tests check the table the programs carry.
target_link_libraries(doroze_tests PRIVATE doroze_assets)
