# Fails unless the two runtime flavours define no dynamic symbol in common but libstdc++'s own
# template instantiations (mangled in std:: or __gnu_cxx::, identical in both), so that both can
# share a process.
# cmake -DNM=nm -DFIRST=libhostsycl.so.1 -DSECOND=libhostsycl_oneapi.so.1 -P check_runtimes_apart.cmake
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/defined_symbols.cmake)

defined_symbols(${FIRST} first)
defined_symbols(${SECOND} second)
set(shared "")
foreach(name IN LISTS first)
  # std:: names: _ZSt..., _ZNSt..., _ZNKSt..., typeinfo (_ZTI, _ZTS), vtables (_ZTV), locals
  # (_ZZ...St); __gnu_cxx:: names: _ZN9__gnu_cxx...
  if(name IN_LIST second AND NOT name MATCHES "^_Z(T[ISV])?(Z)?N?K?(St|9__gnu_cxx)")
    list(APPEND shared ${name})
  endif()
endforeach()
if(shared)
  list(JOIN shared "  " shared_text)
  message(FATAL_ERROR "${FIRST} and ${SECOND} both define:\n  ${shared_text}")
endif()
list(LENGTH first count)
message(STATUS "${count} symbols, none of them in common but the standard library's")
