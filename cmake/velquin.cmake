# Helpers shared by the rooms' build files.

# The repository root is the include root: #include "platform/sdk/as_fixed.h".
set(VELQUIN_INCLUDE_ROOT ${CMAKE_SOURCE_DIR})

# velquin_room_library(NAME TYPE [LIBS ...]): a library of every .cpp in the
# calling folder.
function(velquin_room_library name type)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A room whose code is still to come: only its headers and links.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${VELQUIN_INCLUDE_ROOT})
    target_link_libraries(${name} INTERFACE ${ARGN})
    return()
  endif()
  add_library(${name} ${type} ${sources})
  target_include_directories(${name} PUBLIC ${VELQUIN_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Plug-in code is hidden: the plug-in exports PlugInMain only.
function(velquin_plugin_room name)
  velquin_room_library(${name} STATIC ${ARGN})
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# velquin_room_tests(ROOM [LIBS ...]): one test program of every *_test.cpp
# in the calling folder, each test labelled with its room.
function(velquin_room_tests room)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_support.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${room}_tests ${sources} ${support})
  target_link_libraries(${room}_tests PRIVATE velquin_test_support ${ARGN})
  target_compile_definitions(${room}_tests PRIVATE VELQUIN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set_target_properties(${room}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${room}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${room} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# velquin_depth_tests(ROOM DEPTHS depth... SOURCES file... LIBS lib...): a
# process fixes its display's depth before its first device context, so the
# tests that must also run at other depths than the default 32 bits are
# built again into one program per depth, which sets it before main. Their
# tests are named <room>.depth<N>.<Suite>.<Test> and labelled with the room.
function(velquin_depth_tests room)
  cmake_parse_arguments(arg "" "" "DEPTHS;SOURCES;LIBS" ${ARGN})
  foreach(depth ${arg_DEPTHS})
    set(target ${room}_tests_depth${depth})
    add_executable(${target} ${arg_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/display_depth.cpp)
    target_link_libraries(${target} PRIVATE velquin_test_support ${arg_LIBS})
    target_compile_definitions(${target} PRIVATE VELQUIN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                                 VELQUIN_DISPLAY_DEPTH=${depth})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${target}
      TEST_PREFIX "${room}.depth${depth}."
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${room} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endforeach()
endfunction()
