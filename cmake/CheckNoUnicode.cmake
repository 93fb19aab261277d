# Fails when FILE's dynamic symbol table references any PyUnicode* symbol.
execute_process(COMMAND ${NM} -D ${FILE} OUTPUT_VARIABLE syms
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm -D ${FILE} failed")
endif()
string(REGEX MATCHALL "[A-Za-z_]*PyUnicode[A-Za-z0-9_]*" hits "${syms}")
if(hits)
  message(FATAL_ERROR "${FILE} references unicode symbols: ${hits}")
endif()
message(STATUS "${FILE}: no PyUnicode symbol")
