# Arithmetic must follow the written order of operations: no contraction into
# fused multiply-adds (those are written out explicitly) and no fast-math.
# -fno-math-errno changes no result (nothing reads errno); it lets sqrt compile to the
# instruction alone. It must come after -fno-fast-math, which would switch errno back on.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-math-errno -Wall -Wextra)

# Work-items of nd-range kernels run on small fiber stacks with a guard page below each: with
# stack-clash protection a frame larger than the guard probes its pages in order, so an overflow
# always faults in the guard (and is reported) instead of writing over a neighbouring stack.
add_compile_options(-fstack-clash-protection)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" AND NOT ORVO_BASELINE_X86_64)
  add_compile_options(-march=x86-64-v3)
endif()

# Only the C exports of the deliverables are visible.
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)

# Debug information: "full" (-g, the build type's own) for stepping through in a debugger, "lines"
# (-g1: file, line and function of every frame, all that sanitizer reports and backtraces show) or
# "none". Line tables alone compile about a third faster than full information, which spends most
# of its time tracking variables through the optimised kernels; CI reads only the reports.
set(ORVO_DEBUG_INFO full CACHE STRING "Debug information in builds that have it: full, lines or none")
set_property(CACHE ORVO_DEBUG_INFO PROPERTY STRINGS full lines none)
if(ORVO_DEBUG_INFO STREQUAL "lines")
  add_compile_options(-g1)
elseif(ORVO_DEBUG_INFO STREQUAL "none")
  add_compile_options(-g0)
elseif(NOT ORVO_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ORVO_DEBUG_INFO is full, lines or none, not '${ORVO_DEBUG_INFO}'")
endif()

string(TOLOWER "${ORVO_SANITIZE}" orvo_sanitize)
if(orvo_sanitize STREQUAL "thread")
  # The runtime announces its stack switches (the nd-range executor's runner stack and the items'
  # fibers) to the sanitizer, and its kernel workers synchronise through standard atomics and
  # mutexes. The OpenMP runtime of the tests' plain loops is not instrumented: only the tests
  # labelled "concurrency" (ctest -L concurrency) run in this build.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ORVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
# The deliverables are linked with --no-undefined, but under clang's sanitizers: clang links its
# sanitizer runtime into executables alone, and a shared library finds the runtime's symbols in
# the executable that loads it.
set(ORVO_LINK_NO_UNDEFINED -Wl,--no-undefined)
if(ORVO_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(ORVO_LINK_NO_UNDEFINED)
endif()
# Optimisation of the sanitizer builds, e.g. -O1, placed after the build type's own level so that
# it wins; empty keeps the build type's. The instrumented kernels compile in about half the time at
# -O1, and the checks see the same code (CI uses it).
set(ORVO_SANITIZE_OPTIMIZE "" CACHE STRING "Optimisation level of sanitizer builds, e.g. -O1 (empty: the build type's)")
if(ORVO_SANITIZE AND ORVO_SANITIZE_OPTIMIZE)
  add_compile_options(${ORVO_SANITIZE_OPTIMIZE})
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(HOSTSYCL_BOUNDS_CHECKS=1)
endif()

# Compile options of a source file whose kernels run on the stencil launcher
# (runtime/stencil_launcher.hpp), and of the plain loops measured against them: without trapping maths the selects over computed quotients become
# vector blends (no result changes), and the dynamic cost model lets rows of run-time length
# vectorise with a scalar remainder. Clang's note that the runtime's loop over the row items did
# not vectorise is expected. Set them with
#   set_source_files_properties(<file> TARGET_DIRECTORY orvo_objects PROPERTIES
#     COMPILE_OPTIONS "${ORVO_STENCIL_COMPILE_OPTIONS}")
set(ORVO_STENCIL_COMPILE_OPTIONS
  "-fno-trapping-math;$<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic>;$<$<CXX_COMPILER_ID:Clang>:-Wno-pass-failed>")
