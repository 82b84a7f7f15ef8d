# The front end inside the executables: `npm run build` into the build tree, then
# doroze-assetgen packs that output into a source of constants, compiled into doroze_assets.
# Only the programs (and the tests) link it; the core library knows just the table's shape.

find_program(NPM_EXECUTABLE npm REQUIRED)

set(DOROZE_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(DOROZE_UI_DIST ${CMAKE_BINARY_DIR}/ui-dist)
set(DOROZE_UI_STAMP ${CMAKE_BINARY_DIR}/ui-dist.stamp)
set(DOROZE_ASSET_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_asset_table.cpp)

file(GLOB_RECURSE DOROZE_UI_SOURCES CONFIGURE_DEPENDS
  ${DOROZE_UI_DIR}/src/*.ts ${DOROZE_UI_DIR}/src/*.svelte ${DOROZE_UI_DIR}/src/*.css
  ${DOROZE_UI_DIR}/src/*.json ${DOROZE_UI_DIR}/public/*)
list(FILTER DOROZE_UI_SOURCES EXCLUDE REGEX "\\.test\\.ts$")

add_custom_command(
  OUTPUT ${DOROZE_UI_STAMP}
  COMMAND ${NPM_EXECUTABLE} run --silent build -- --outDir ${DOROZE_UI_DIST} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${DOROZE_UI_STAMP}
  WORKING_DIRECTORY ${DOROZE_UI_DIR}
  DEPENDS ${DOROZE_UI_SOURCES} ${DOROZE_UI_DIR}/index.html ${DOROZE_UI_DIR}/vite.config.ts
          ${DOROZE_UI_DIR}/tsconfig.json ${DOROZE_UI_DIR}/svelte.config.js
          ${DOROZE_UI_DIR}/package-lock.json
  COMMENT "Building the front end"
  VERBATIM)

add_custom_command(
  OUTPUT ${DOROZE_ASSET_SOURCE}
  COMMAND doroze-assetgen ${DOROZE_UI_DIST} ${DOROZE_ASSET_SOURCE}
  DEPENDS doroze-assetgen ${DOROZE_UI_STAMP}
  COMMENT "Embedding the front end"
  VERBATIM)

add_library(doroze_assets STATIC ${DOROZE_ASSET_SOURCE})
target_link_libraries(doroze_assets PUBLIC doroze_core)
