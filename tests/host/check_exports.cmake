# Lists the dynamic symbols the plug-in defines (nm -D --defined-only) and
# fails unless PlugInMain is the only one of its own. The linker's own
# section markers, where a linker adds them, are not the plug-in's.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${NM} -D --defined-only ${PLUGIN}
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${PLUGIN}: ${errors}")
endif()
set(linker_markers _init _fini _edata _end __bss_start)
set(own "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ @]+)")
    if(NOT CMAKE_MATCH_1 IN_LIST linker_markers)
      list(APPEND own ${CMAKE_MATCH_1})
    endif()
  endif()
endforeach()
if(NOT own STREQUAL "PlugInMain")
  message(FATAL_ERROR "${PLUGIN} defines [${own}]; only PlugInMain expected\n${listing}")
endif()
message(STATUS "${PLUGIN} defines PlugInMain only")
