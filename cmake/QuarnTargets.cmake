# quarn_library(NAME [SOURCES ...] [DEPS ...])
# One static library per folder, by default from every *.cpp of the folder; headers are included as
# "folder/header.hpp" from the repository root.
function(quarn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY OMBREL_LIBRARIES ${name})
endfunction()

# quarn_headers(NAME HEADERS ... [DEPS ...])
# A header-only library of the listed headers of the calling folder. It gives callers a few types
# of a library without the library's code and what that links.
function(quarn_headers name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_sources(${name} INTERFACE FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${ARG_HEADERS})
  target_link_libraries(${name} INTERFACE ${ARG_DEPS})
endfunction()

# quarn_tests(NAME [DIR folder] [DEPS ...])
# Every *.cpp of the folder (default: tests/ of the calling folder) goes into one GoogleTest
# program NAME-tests.
function(quarn_tests name)
  if(NOT OMBREL_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT test_sources)
    return()
  endif()
  add_executable(${name}-tests ${test_sources})
  target_link_libraries(${name}-tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name}-tests PRIVATE OMBREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name}-tests DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# quarn_test_support(NAME FOLDER [TOOLS] [DEPS ...])
# A library of helpers the tests of several libraries share (fixture builders, structural
# readers), from FOLDER/*.cpp of the calling folder; built only with the tests, or with TOOLS also
# for the benchmarks and fuzz targets.
function(quarn_test_support name folder)
  cmake_parse_arguments(ARG "TOOLS" "" "DEPS" ${ARGN})
  if(NOT OMBREL_TESTS AND NOT (ARG_TOOLS AND (OMBREL_BENCH OR OMBREL_FUZZ)))
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()
