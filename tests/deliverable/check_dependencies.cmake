# Fails unless LIBRARY finds its libraries by $ORIGIN alone (no folder of the build recorded) and
# needs the runtime library RUNTIME by its versioned name, which RUNTIME carries as its SONAME.
# cmake -DREADELF=readelf -DLIBRARY=libOrvo.AdaptiveCpp.so -DRUNTIME=libhostsycl.so.1 -P check_dependencies.cmake
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE library_dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} failed on ${LIBRARY}")
endif()
execute_process(COMMAND ${READELF} -d ${RUNTIME} OUTPUT_VARIABLE runtime_dynamic RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${READELF} failed on ${RUNTIME}")
endif()

if(NOT runtime_dynamic MATCHES "\\(SONAME\\)[^\n]*\\[(libhostsycl\\.so\\.[0-9]+)\\]")
  message(FATAL_ERROR "${RUNTIME} has no versioned SONAME:\n${runtime_dynamic}")
endif()
set(soname ${CMAKE_MATCH_1})

string(FIND "${library_dynamic}" "Shared library: [${soname}]" needed)
if(needed EQUAL -1)
  message(FATAL_ERROR "${LIBRARY} does not need ${soname}:\n${library_dynamic}")
endif()
if(library_dynamic MATCHES "\\(RPATH\\)")
  message(FATAL_ERROR "${LIBRARY} carries an RPATH instead of a RUNPATH:\n${library_dynamic}")
endif()
if(NOT library_dynamic MATCHES "\\(RUNPATH\\)[^\n]*Library runpath: \\[\\$ORIGIN\\]")
  message(FATAL_ERROR "${LIBRARY} does not search $ORIGIN alone:\n${library_dynamic}")
endif()
message(STATUS "${LIBRARY}: RUNPATH $ORIGIN, needs ${soname}")
