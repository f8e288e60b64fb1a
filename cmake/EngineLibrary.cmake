# The engine's libraries and test programs, and the record of both that the
# layer check (tools/check_layers.py) reads.
#
# engine_library(NAME SOURCES file... [INTERNAL header...]
#                [PUBLIC dependency...] [PRIVATE dependency...])
# One static library of the calling folder. SOURCES lists its files, headers
# included, so that every file has one owner; INTERNAL headers are for the
# library itself and the tests only. PUBLIC dependencies are those its
# headers need, PRIVATE ones those only its own code needs: engine libraries
# and packages alike.
function(engine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INTERNAL;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_INTERNAL})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  if(ENGINE_STRICT)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
  engine_record(library ${name} "${ARG_SOURCES}" "${ARG_INTERNAL}" "${ARG_PUBLIC}"
                "${ARG_PRIVATE}")
endfunction()

# engine_tests(NAME SOURCES file... LIBS library...): one GoogleTest program,
# registered with CTest test by test. Its files live in the calling folder of
# tests/; the shared helpers of tests/support are reachable by their names.
function(engine_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
  engine_record(test ${name} "${ARG_SOURCES}" "" "" "${ARG_LIBS}")
endfunction()

# engine_program(NAME [KIND program|bench|tool] SOURCES file... LIBS library...):
# an executable of our own recorded for the check. Only benchmarks and tools
# may reach a library's internal headers, as tests do.
function(engine_program name)
  cmake_parse_arguments(ARG "" "KIND" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND program)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  engine_record(${ARG_KIND} ${name} "${ARG_SOURCES}" "" "" "${ARG_LIBS}")
endfunction()

function(engine_record kind name sources internal public private)
  set(files "")
  foreach(list sources internal)
    set(paths "")
    foreach(file IN LISTS ${list})
      get_filename_component(path ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
      list(APPEND paths "\"${path}\"")
    endforeach()
    list(JOIN paths ", " ${list}_json)
  endforeach()
  foreach(list public private)
    set(names "")
    foreach(dependency IN LISTS ${list})
      list(APPEND names "\"${dependency}\"")
    endforeach()
    list(JOIN names ", " ${list}_json)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY ENGINE_RECORD
    "\"${name}\": {\"kind\": \"${kind}\", \"sources\": [${sources_json}], \"internal\": [${internal_json}], \"public\": [${public_json}], \"private\": [${private_json}]}")
endfunction()

# Writes the record of every library and program into the build folder.
function(engine_write_record)
  get_property(entries GLOBAL PROPERTY ENGINE_RECORD)
  list(JOIN entries ",\n " body)
  file(WRITE ${PROJECT_BINARY_DIR}/engine_layers.json "{${body}}\n")
endfunction()
