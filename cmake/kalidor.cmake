# kalidor_module(<name> [DEPS <module>...] [LIBS <target>...])
# One static library per module folder, kal_<name>, from every .cpp below the folder.
# Includes are written from src/: #include "picture/bitmap.h".
function(kalidor_module name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(pattern IN LISTS M_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  # A folder whose code is still all in headers gives a header-only library.
  if(sources)
    add_library(kal_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(kal_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(kal_${name} ${scope} ${CMAKE_SOURCE_DIR}/src)
  foreach(dep IN LISTS M_DEPS)
    target_link_libraries(kal_${name} ${scope} kal_${dep})
  endforeach()
  target_link_libraries(kal_${name} ${scope} ${M_LIBS} Threads::Threads)
endfunction()

# kalidor_tests(<module> [LIBS <target>...])
# One test executable per module, <module>_tests, from every .cpp in the folder,
# registered with ctest under the label <module>.
function(kalidor_tests name)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE kal_${name} kal_test_support ${T_LIBS} GTest::gtest kal_test_main)
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name}_tests
    PROPERTIES LABELS ${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()
