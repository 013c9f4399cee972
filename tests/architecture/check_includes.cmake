cmake_minimum_required(VERSION 3.25)
# Fails when a file includes a header of a folder it may not use, or uses Qt or CUPS outside the
# platform layer. Run as: cmake -DSOURCE_DIR=<tree> -P check_includes.cmake
#
#   platform < foundation < texts < results < lis ... < app
#                                     results < print < app
#                           texts < ui .................. < app
# results and ui do not include each other; lis and print include neither each other nor ui.
set(_allowed_platform platform)
set(_allowed_foundation platform foundation)
set(_allowed_texts platform foundation texts)
set(_allowed_results platform foundation texts results)
set(_allowed_lis platform foundation texts results lis)
set(_allowed_print platform foundation texts results print)
set(_allowed_ui platform foundation texts ui)
set(_allowed_app platform foundation texts results lis print ui app)
set(_layers platform foundation texts results lis print ui app)

set(_faults "")
foreach(_layer IN LISTS _layers)
  file(GLOB_RECURSE _files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${_layer}/*.h ${SOURCE_DIR}/${_layer}/*.cpp)
  foreach(_file IN LISTS _files)
    file(STRINGS ${SOURCE_DIR}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(_line IN LISTS _includes)
      if(_line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
        set(_used ${CMAKE_MATCH_1})
        if(_used IN_LIST _layers AND NOT _used IN_LIST _allowed_${_layer})
          string(APPEND _faults "${_file} includes ${_used}/, above ${_layer}/: ${_line}\n")
        endif()
      endif()
      if(NOT _layer STREQUAL "platform" AND _line MATCHES "#[ \t]*include[ \t]*<(Q[A-Za-z]*|cups/)")
        string(APPEND _faults "${_file} uses Qt or CUPS outside platform/: ${_line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_faults)
  message(FATAL_ERROR "Layer faults:\n${_faults}")
endif()
message(STATUS "Every include keeps to its layer")
