# engine_library(NAME [DEPENDS lib...] [PACKAGES target...])
# Builds every .cpp of the calling folder (and its subfolders) into one static
# library. A folder without code yet becomes an interface library so that the
# link graph stays the same while subsystems arrive.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PACKAGES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_PACKAGES})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_PACKAGES})
  endif()
endfunction()

# The shared test data (the PngSuite) lies beside the checkout, or two levels
# up from a worktree under wt/.
find_path(ENGINE_TESTDATA pngsuite
          PATHS ${PROJECT_SOURCE_DIR}/../shared/testdata ${PROJECT_SOURCE_DIR}/../../shared/testdata
          NO_DEFAULT_PATH)

# engine_tests(NAME LIBS lib...): one GoogleTest program of every *_test.cpp
# in the calling folder, registered with CTest.
function(engine_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main
                        GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "GP2X_TESTDATA=${ENGINE_TESTDATA}")
endfunction()
