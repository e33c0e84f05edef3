# The program as built with the C++ runtime linked in: the only shared
# libraries it names are the C library and the dynamic loader (which the
# unwinder asks for _dl_find_object, and which every run maps anyway), so
# that a run does not pay for loading the C++ runtime and the math library,
# and the package depends on libc6 alone.
#
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<morvante> -P needed_libraries.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(OBJDUMP PROGRAM)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" RESULT_VARIABLE status
                OUTPUT_VARIABLE headers ERROR_VARIABLE headers)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed (${status}):\n${headers}")
endif()
string(REGEX MATCHALL "NEEDED +[^\n]+" lines "${headers}")
set(needed "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "NEEDED +" "" library "${line}")
  list(APPEND needed "${library}")
endforeach()
list(FILTER needed EXCLUDE REGEX "^ld-linux")
if(NOT needed STREQUAL "libc.so.6")
  message(FATAL_ERROR "the program needs [${needed}], not the C library alone")
endif()
