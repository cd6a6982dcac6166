# Fails when a command-line client loads Qt. The clients only talk over a
# Unix socket; every library the dynamic loader maps and relocates at their
# start costs each export through the service. ldd lists the whole closure,
# so a library that brings Qt in (velquin_win32) is caught too.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR listing MATCHES "not found")
  message(FATAL_ERROR "ldd cannot resolve ${PROGRAM}: ${errors}\n${listing}")
endif()
if(listing MATCHES "libQt[^ \t]*")
  message(FATAL_ERROR "${PROGRAM} loads ${CMAKE_MATCH_0}; a client links the Qt-free transport\n${listing}")
endif()
string(REGEX MATCHALL "\n" lines "${listing}")
list(LENGTH lines count)
message(STATUS "${PROGRAM} loads ${count} libraries, none of Qt")
