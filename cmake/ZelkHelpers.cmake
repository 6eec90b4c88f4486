# zelk_add_library(<name> [SOURCES...] [LIBS...])
#   A static library of one subsystem folder. Sources default to every *.cpp
#   beside the CMakeLists.txt; the folder's parent chain is on the include path
#   so code includes "client/foundation/Text.h"-style paths from the root.
function(zelk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    # A folder whose sources are still to come: headers only for now.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# zelk_add_tests(<library> [LIBS...] [DATA_DIR])
#   One GoogleTest program per subsystem from tests/*.cpp, each case a CTest
#   test so ctest runs them in parallel, labelled with the program's name
#   (ctest -L picks one program's tests). Every test program links the shared
#   test support (testsupport/: bounded waits, the generated report).
#   ZELK_TEST_DATA points at tests/data.
function(zelk_add_tests lib)
  if(NOT ZELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  set(exe ${lib}_tests)
  add_executable(${exe} ${test_sources})
  target_link_libraries(${exe} PRIVATE ${lib} ${ARG_LIBS} zelk_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${exe} PRIVATE
    ZELK_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELK_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  # Listing the tests starts the program: a ThreadSanitizer build on a loaded
  # machine takes longer than the default 5 s, and its tests were then not found.
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300 LABELS ${exe})
endfunction()

# zelk_add_bench(<name> <source> [LIBS...])
function(zelk_add_bench name src)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
endfunction()

# zelk_add_e2e(<name> LIBS...)
#   One end-to-end GoogleTest program from the calling folder's *.cpp, linking
#   the libraries of the deliverables it joins. ZELK_TEST_DATA points at the
#   folder's data/ sub-folder.
function(zelk_add_e2e name)
  if(NOT ZELK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(exe e2e_${name})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} zelk_testsupport GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${exe} PRIVATE
    ZELK_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    ZELK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ZELK_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  # Listing the tests starts the program: a ThreadSanitizer build on a loaded
  # machine takes longer than the default 5 s, and its tests were then not found.
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600 LABELS ${exe})
endfunction()
