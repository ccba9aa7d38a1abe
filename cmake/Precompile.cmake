# Precompiled headers (ORVO_PRECOMPILE_HEADERS, on in CI): every translation unit of the library
# and of the tests parses the SYCL runtime's header, and every test unit GoogleTest's as well,
# which costs seconds per unit, more than many units spend on their own code. With this option
# those headers are compiled once per target kind and loaded ready-made:
#   orvo_precompile(<target>)                   its own precompiled header of the runtime and
#                                               standard headers (a library's object target, e.g.
#                                               orvo_objects or a second flavour of it);
#   orvo_precompile(<target> REUSE_FROM <donor>) the donor's (same compiler flags, same runtime);
#   orvo_precompile_tests(<dir>)                every test executable defined under <dir> that has
#                                               none yet reuses the tests' one of its runtime
#                                               (orvo_test_pch[_oneapi], created in <dir>).
# A target built against another runtime flavour (other include directories or definitions of
# the runtime's headers) calls orvo_precompile(<target>) itself, or reuses a donor of its own
# flavour, before the sweep: the sweep leaves targets that have a precompiled header already.
#
# The headers are prepended to each source of the target, so a missing #include of them goes
# unnoticed in such a build: the option is off by default, and the clang build of the library
# targets in CI leaves it off, which keeps every library file's includes checked. A source with
# compile options of its own (e.g. ORVO_STENCIL_COMPILE_OPTIONS) is compiled without the header:
# it was made with the target's options only. GCC's -Winvalid-pch (added by CMake) reports a
# header it cannot use, and then falls back to parsing the text.
option(ORVO_PRECOMPILE_HEADERS "Precompile the runtime, GoogleTest and standard headers (faster clean builds, e.g. in CI)" OFF)

# Unity builds of a library's objects (ORVO_UNITY_LIBRARY, on in CI): orvo_precompile(<target>)
# of an object library also compiles its sources in batches, one translation unit per batch, so
# the runtime's header is parsed once per batch rather than once per file. The files of a batch
# share one anonymous namespace: file-local helpers need names of their own (named after their
# file or operation). Sources with compile options of their own are compiled on their own (CMake
# leaves them out of the batches), and so are those that keep their own copy of the host
# callbacks (runtime/file_callbacks.hpp). Off by default: a developer's build compiles each file
# alone, and the clang build in CI leaves it off, which keeps each file's includes checked.
option(ORVO_UNITY_LIBRARY "Build the library objects as unity builds (faster clean builds, e.g. in CI)" OFF)
set(ORVO_UNITY_LIBRARY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch of the library objects")

# The runtime and the standard headers that most units include.
set(ORVO_PCH_COMMON_HEADERS
  <sycl/sycl.hpp>
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstring> <functional> <limits> <memory>
  <optional> <span> <string> <type_traits> <utility> <vector>)
# Tests also parse GoogleTest and the runtime's control interface.
set(ORVO_PCH_TEST_HEADERS ${ORVO_PCH_COMMON_HEADERS} <gtest/gtest.h> <hostsycl/control.hpp> <bit>)

# Sources of <target> that carry compile options of their own do not use its precompiled header.
function(orvo_precompile_skip_own_options target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    get_source_file_property(options ${source} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    if(options)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Sources of <target> that keep their own copy of the host callbacks (runtime/file_callbacks.hpp:
# one copy per source file, by design) are compiled alone, never in a unity batch.
function(orvo_unity_skip_file_callbacks target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
    if(source MATCHES "\\.cpp$")
      file(STRINGS ${source} copy REGEX "#include \"runtime/file_callbacks.hpp\"")
      if(copy)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
  endforeach()
endfunction()

function(orvo_precompile target)
  get_target_property(type ${target} TYPE)
  if(ORVO_UNITY_LIBRARY AND type STREQUAL "OBJECT_LIBRARY")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                          UNITY_BUILD_BATCH_SIZE ${ORVO_UNITY_LIBRARY_BATCH_SIZE})
    orvo_unity_skip_file_callbacks(${target})
  endif()
  if(NOT ORVO_PRECOMPILE_HEADERS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "REUSE_FROM" "")
  if(arg_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${arg_REUSE_FROM})
  else()
    get_target_property(links ${target} LINK_LIBRARIES)
    if(links MATCHES "GTest::")
      set(headers ${ORVO_PCH_TEST_HEADERS})
    else()
      set(headers ${ORVO_PCH_COMMON_HEADERS})
    endif()
    list(TRANSFORM headers REPLACE "^(.+)$" "$<$<COMPILE_LANGUAGE:CXX>:\\1>")
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
  orvo_precompile_skip_own_options(${target})
endfunction()

# The test executables under <dir> (its folders, recursively) reuse one precompiled header per
# runtime flavour: orvo_test_pch (on hostsycl) and, where that runtime exists, orvo_test_pch_oneapi
# (on hostsycl_oneapi, whose headers differ); a target that links a *_oneapi library takes the
# latter. The owners are executables, as the tests are: GCC accepts a header only with the same
# position-independence flags (executables -fPIE, libraries -fPIC), so the few test libraries keep
# none. Only targets of C++ sources take part; one with compile options of its own (e.g.
# warnings) and several units gets a header of its own instead.
function(orvo_precompile_tests dir)
  if(NOT ORVO_PRECOMPILE_HEADERS)
    return()
  endif()
  set(main ${CMAKE_CURRENT_BINARY_DIR}/orvo_test_pch.cpp)
  file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
  foreach(runtime hostsycl hostsycl_oneapi)
    if(TARGET ${runtime})
      string(REPLACE hostsycl orvo_test_pch donor ${runtime})
      add_executable(${donor} EXCLUDE_FROM_ALL ${main})
      target_link_libraries(${donor} PRIVATE ${runtime} GTest::gtest)
      orvo_precompile(${donor})
    endif()
  endforeach()
  get_target_property(options orvo_test_pch COMPILE_OPTIONS)
  orvo_precompile_sweep(${dir} "${options}")
endfunction()

# Executables under <dir> whose compile options are <donor_options> reuse orvo_test_pch[_oneapi].
# Only those that link the runtime (directly or through these libraries) see its headers; others
# (e.g. a test that only loads the deliverables) keep none.
set(ORVO_PCH_RUNTIME_USERS "(^|;)(hostsycl|orvo_static|orvo_test_host|orvo_device_test_support)(_oneapi)?(;|$)")
function(orvo_precompile_sweep dir donor_options)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(options ${target} COMPILE_OPTIONS)
    get_target_property(links ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    set(others ${sources})
    list(FILTER others EXCLUDE REGEX "\\.(cpp|cc|cxx|h|hpp)$")
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources units)
    set(donor orvo_test_pch)
    if(links MATCHES "_oneapi(;|$)")
      set(donor orvo_test_pch_oneapi)
    endif()
    if(type STREQUAL "EXECUTABLE" AND NOT target MATCHES "^orvo_test_pch" AND NOT own AND NOT reused
       AND NOT others AND TARGET ${donor} AND links MATCHES "${ORVO_PCH_RUNTIME_USERS}")
      if(options STREQUAL donor_options)
        orvo_precompile(${target} REUSE_FROM ${donor})
      elseif(units GREATER_EQUAL 4)
        orvo_precompile(${target})
      endif()
    endif()
  endforeach()
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    orvo_precompile_sweep(${subdir} "${donor_options}")
  endforeach()
endfunction()
