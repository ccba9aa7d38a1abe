# Fails unless the dynamic symbols LIBRARY defines are exactly the names of EXPORTS.
# cmake -DNM=nm -DLIBRARY=libOrvo.AdaptiveCpp.so -DEXPORTS=exports.list -P check_exports.cmake
include(${CMAKE_CURRENT_LIST_DIR}/defined_symbols.cmake)
defined_symbols(${LIBRARY} defined)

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
