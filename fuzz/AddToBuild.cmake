# Read after the build's project() call (CMAKE_PROJECT_INCLUDE of the fuzz
# preset): defines the fuzz targets once every subsystem has been added,
# unless the build's own list of folders already did.
set(ZELK_FUZZ_TARGETS ${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${ZELK_FUZZ_TARGETS})
