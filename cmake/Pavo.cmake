# Build helpers shared by every library folder.
#
# Every library is a static archive. Programs and tests link the whole transitive closure of
# the project libraries they use with --whole-archive, so that self-registering statics in an
# object file nobody references (services, type registrations) survive the link. Libraries
# may depend on each other in cycles (the memory manager reports through the assertion
# handler, which allocates through the memory manager); static archives allow that.

# Warnings and the project-wide floating-point rule: single-precision arithmetic must follow
# the written order of operations, so no contraction into fused multiply-add and never
# fast-math.
add_compile_options(-Wall -Wextra -fno-omit-frame-pointer -ffp-contract=off)

# Assertion texts, bug reports and debug information name sources by their project-relative
# path ("EngineCode/.../ChatClient.cpp"), whatever folder the tree was built in. The compiler
# sees a source either by its absolute path or, when the compiler cache rewrites paths,
# relative to the build folder; both prefixes are mapped away.
file(RELATIVE_PATH _pavo_source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/+$" "" _pavo_source_from_build "${_pavo_source_from_build}")
add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
if(_pavo_source_from_build)
  add_compile_options("-ffile-prefix-map=${_pavo_source_from_build}/=")
endif()
# Hack: the compiler cache leaves prefix maps out of its key, so it would hand back objects
# compiled without them (with the build-relative names). A definition is part of the key.
add_compile_definitions(PAVO_SOURCE_PREFIX_MAPPED=1)

find_program(PAVO_CCACHE ccache)
if(PAVO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${PAVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PAVO_CCACHE})
endif()
find_program(PAVO_MOLD mold)
if(PAVO_MOLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(-fuse-ld=mold)
endif()

if(PAVO_SYSTEM_ALLOCATOR)
  add_compile_definitions(PAVO_SYSTEM_ALLOCATOR=1)
endif()
if(PAVO_TSAN)
  add_compile_definitions(PAVO_TSAN=1)
endif()
if(PAVO_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()

set_property(GLOBAL PROPERTY PAVO_LIBRARIES "")

# pavo_library(<name> SOURCES <files...> [DEPS <project libraries...>] [LIBS <external libraries...>])
function(pavo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_LIBS)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  endif()
  set_target_properties(${name} PROPERTIES PAVO_DEPS "${ARG_DEPS}")
  set_property(GLOBAL APPEND PROPERTY PAVO_LIBRARIES ${name})
endfunction()

# Collects the transitive closure of project libraries reachable from the given ones.
function(_pavo_closure out)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(deps ${lib} PAVO_DEPS)
    if(deps)
      list(APPEND todo ${deps})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Links a program with every object of the given project libraries and of all they depend on.
# The closure is computed at the end of the top directory, when every library is defined, so a
# program may be declared before the libraries it reaches (tests are declared beside their
# library, before TestSupport exists).
function(pavo_link_whole target)
  # Deferred arguments are expanded when the call runs, so bake the values in now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _pavo_link_whole_now ${target} ${ARGN})")
endfunction()

function(_pavo_link_whole_now target)
  _pavo_closure(closure ${ARGN})
  set(files "")
  foreach(lib IN LISTS closure)
    list(APPEND files "$<TARGET_FILE:${lib}>")
  endforeach()
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive ${files} -Wl,--no-whole-archive ${closure})
endfunction()

# pavo_executable(<name> SOURCES <files...> DEPS <project libraries...> [LIBS <external...>])
function(pavo_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  pavo_link_whole(${name} ${ARG_DEPS})
  if(ARG_LIBS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  endif()
endfunction()

# pavo_test(<name> SOURCES <files...> DEPS <project libraries...> [LIBS ...])
# One GoogleTest executable per library; every test case becomes a CTest test.
function(pavo_test name)
  if(NOT PAVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  pavo_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} TestSupport LIBS GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES TIMEOUT 300)
endfunction()

# pavo_benchmark(<name> SOURCES <files...> DEPS <project libraries...> [LIBS ...])
function(pavo_benchmark name)
  if(NOT PAVO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS" ${ARGN})
  pavo_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} LIBS benchmark::benchmark ${ARG_LIBS})
endfunction()

# pavo_fuzzer(<name> SOURCES <files...> DEPS <project libraries...>)
# Built only in the fuzz preset; the suite runs each target for a few seconds on its corpus.
function(pavo_fuzzer name)
  if(NOT PAVO_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LIBS;CORPUS" ${ARGN})
  pavo_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} LIBS ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
            $<TARGET_FILE:${name}> -max_total_time=5 -timeout=10 -rss_limit_mb=2048 ${dir} ${ARG_CORPUS})
  file(MAKE_DIRECTORY ${dir})
endfunction()
