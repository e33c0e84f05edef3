# What a user gets from `cmake --install`: the build is installed into a
# fresh prefix, with the copyright and the changelog beside it; the installed
# program is run on the transcripts of the script `transcripts`, from a file
# and through a pipe; and the installed man page, compressed, must render
# with every groff warning on and print nothing, name the version that the
# program's --version names, and show the remarks with single blanks
# whatever the line width.
#
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DTRANSCRIPTS=<script> -P installed_program.cmake
cmake_minimum_required(VERSION 3.25)

foreach(name BUILD_DIR PREFIX TRANSCRIPTS)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "installed_program.cmake needs -D${name}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(program "${PREFIX}/bin/morvante")
set(man_page "${PREFIX}/share/man/man1/morvante.1.gz")
foreach(file "${program}" "${man_page}" "${PREFIX}/share/doc/morvante/copyright"
        "${PREFIX}/share/doc/morvante/changelog.gz")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The transcripts, from a file and through a pipe (transcripts, which the
# Debian package's autopkgtest runs on the installed package too).
set(failed "")
execute_process(COMMAND sh "${TRANSCRIPTS}" "${program}" RESULT_VARIABLE status
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  string(APPEND failed "transcripts (status ${status}):\n${output}\n")
endif()

execute_process(COMMAND "${program}" --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
string(REGEX MATCH "^morvante [0-9.]+" version "${version}")
if(NOT status EQUAL 0 OR NOT version)
  string(APPEND failed "morvante --version (status ${status}) names no version\n")
endif()

# groff is Debian's groff-base; a missing groff fails the test so that a
# machine without it cannot pass it unchecked.
find_program(GROFF groff)
find_program(GZIP gzip)
if(NOT GROFF OR NOT GZIP)
  string(APPEND failed "groff or gzip not found: install Debian's groff-base to check the man page\n")
else()
  execute_process(
    COMMAND "${GZIP}" -dc "${man_page}"
    COMMAND "${GROFF}" -man -ww -z
    RESULTS_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status STREQUAL "0;0" OR NOT output STREQUAL "")
    string(APPEND failed "groff -man -ww -z ${man_page} (status ${status}):\n${output}\n")
  endif()
  foreach(width 60 80 120)
    execute_process(
      COMMAND "${GZIP}" -dc "${man_page}"
      COMMAND "${GROFF}" -man -Tascii -P-cbou -rLL=${width}n
      OUTPUT_VARIABLE page)
    string(REGEX MATCH "\n${version} +[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] +MORVANTE\\(1\\)\n"
           footer "${page}")
    if(NOT footer)
      string(APPEND failed "at width ${width} the man page's footer does not name ${version} and a date\n")
    endif()
    foreach(text "\"is past history\"" "\"is today!!\"" "\"is still to come\"" "\"try again ...\"")
      string(FIND "${page}" "${text}" at)
      if(at EQUAL -1)
        string(APPEND failed "at width ${width} the man page does not show ${text}\n")
      endif()
    endforeach()
  endforeach()
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
