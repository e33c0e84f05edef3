# A version that is more than numbers reaches what the user sees whole: a
# copy of the sources whose debian/changelog names 1:1.0.1~rc1-1 (an epoch,
# a release candidate and a Debian revision) is configured, and the man page
# it makes must name that version in its header, and render with every groff
# warning on and print nothing, and the program must be compiled with it as
# the text of --version.
#
#   cmake -DSOURCE_DIR=<clone> -DBUILD_DIR=<this build tree> -DGENERATOR=<generator>
#         -DCXX=<compiler> -DOUT=<empty folder> -P whole_version.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(SOURCE_DIR BUILD_DIR GENERATOR CXX OUT)
include("${CMAKE_CURRENT_LIST_DIR}/copy_clone.cmake")

set(version "1:1.0.1~rc1-1")
file(REMOVE_RECURSE "${OUT}")
morvante_copy_clone("${SOURCE_DIR}" "${BUILD_DIR}" "${OUT}/source")
file(READ "${OUT}/source/debian/changelog" changelog)
string(REGEX REPLACE "^morvante \\([^)]*\\)" "morvante (${version})" changelog "${changelog}")
file(WRITE "${OUT}/source/debian/changelog" "${changelog}")

execute_process(
  COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${OUT}/source" -B "${OUT}/build"
          -DCMAKE_CXX_COMPILER=${CXX} -DBUILD_TESTING=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with version ${version} failed (${status}):\n${output}")
endif()

set(failed "")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${version}")
file(STRINGS "${OUT}/build/man/morvante.1" header LIMIT_COUNT 1)
if(NOT header MATCHES "^\\.TH MORVANTE 1 [0-9-]+ \"morvante ${pattern}\" ")
  string(APPEND failed "the man page's header does not name ${version}: ${header}\n")
endif()
find_program(GROFF groff)
if(NOT GROFF)
  string(APPEND failed "groff not found: install Debian's groff-base to check the man page\n")
else()
  execute_process(COMMAND "${GROFF}" -man -ww -z "${OUT}/build/man/morvante.1"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL "")
    string(APPEND failed "groff -man -ww -z, with version ${version} (status ${status}):\n${output}\n")
  endif()
endif()

# The compile command of the unit that writes --version defines the text it
# writes; in compile_commands.json its quotes stand escaped.
file(READ "${OUT}/build/compile_commands.json" commands)
string(REGEX MATCH "\"command\": \"[^\n]*command_line\\.cc\"" command "${commands}")
if(NOT command MATCHES "-DMORVANTE_VERSION=[\\\\\"]*${pattern}[\\\\\"]* ")
  string(APPEND failed "command_line.cc is not compiled with the version ${version}:\n${command}\n")
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
