# cmake -DLIBRARY=<libDiagramKitCore.so> -DNM=<nm> -P CheckExports.cmake
# Fails unless every name the library defines for its users lies in namespace DiagramKit
# (with its type information, tables and thunks), is an instantiation of the standard library,
# or is one the linker defines. No CDoubleMatrix may appear outside the namespace.
execute_process(COMMAND "${NM}" -DC --defined-only "${LIBRARY}"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(count 0)
set(bad "")
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <kind> <name>"
  string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" name "${line}")
  math(EXPR count "${count} + 1")
  string(REGEX REPLACE
    "^(typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for |guard variable for |non-virtual thunk to |virtual thunk to |covariant return thunk to )"
    "" inner "${name}")
  if(inner MATCHES "^DiagramKit::")
    set(ok TRUE)
  elseif(inner MATCHES "^([A-Za-z_][A-Za-z0-9_:<>,*& ]* )?(std|__gnu_cxx)::")
    set(ok TRUE)   # standard-library templates instantiated for the library's types
  elseif(inner MATCHES "^(_init|_fini|_edata|_end|__bss_start)$")
    set(ok TRUE)
  else()
    set(ok FALSE)
  endif()
  string(REPLACE "DiagramKit::CDoubleMatrix::~CDoubleMatrix" "" stripped "${name}")
  string(REPLACE "DiagramKit::CDoubleMatrix" "" stripped "${stripped}")
  if(stripped MATCHES "CDoubleMatrix")
    set(ok FALSE)
  endif()
  if(NOT ok)
    string(APPEND bad "\n  ${name}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${LIBRARY} defines no names at all")
endif()
if(bad)
  message(FATAL_ERROR "${LIBRARY} exports names outside namespace DiagramKit:${bad}")
endif()
message(STATUS "${count} exported names, all inside DiagramKit or the standard library")
