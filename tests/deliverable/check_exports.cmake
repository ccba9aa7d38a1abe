# Fails unless the dynamic symbols LIBRARY defines are exactly the names of EXPORTS.
# cmake -DNM=nm -DLIBRARY=libOrvo.AdaptiveCpp.so -DEXPORTS=exports.list -P check_exports.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(defined "")
foreach(line IN LISTS lines)
  # "<address> <type> <name>"; the name may carry a version ("name@@V").
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ @]+)")
    list(APPEND defined ${CMAKE_MATCH_1})
  endif()
endforeach()

file(STRINGS ${EXPORTS} expected REGEX "^[A-Za-z_]")
set(extra ${defined})
list(REMOVE_ITEM extra ${expected})
set(missing ${expected})
list(REMOVE_ITEM missing ${defined})
if(extra OR missing)
  list(JOIN extra "\n  " extra_text)
  list(JOIN missing "\n  " missing_text)
  message(FATAL_ERROR "exports of ${LIBRARY} differ from ${EXPORTS}\nnot in the list:\n  ${extra_text}\nmissing:\n  ${missing_text}")
endif()
list(LENGTH defined count)
message(STATUS "${count} exports, as listed")
