# Read after the build's project() call (CMAKE_PROJECT_INCLUDE of the fuzz
# preset): defines the fuzz targets once every subsystem has been added,
# unless the build's own list of folders already did.
set(ZELK_FUZZ_TARGETS ${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${ZELK_FUZZ_TARGETS})

# The fuzz build optimises at -O1, as libFuzzer builds usually do: with both
# sanitizers' checks in every function, -O2 only made the cold build of the
# targets' libraries slower, and a few seconds' run finds as much at -O1.
string(REGEX REPLACE "(^| )-O[0-9s]( |$)" "\\1-O1\\2" CMAKE_C_FLAGS_RELWITHDEBINFO "${CMAKE_C_FLAGS_RELWITHDEBINFO}")
string(REGEX REPLACE "(^| )-O[0-9s]( |$)" "\\1-O1\\2" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
