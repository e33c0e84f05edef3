# What a user gets from `cmake --install`: the build is installed into a
# fresh prefix, with the copyright and the changelog beside it; the installed
# program is run on the transcripts of the script `transcripts`, from a file
# and through a pipe, and its --version names the version; the installed man
# page, compressed, must render with every groff warning on and print
# nothing, name the same version, show the remarks with single blanks
# whatever the line width, and show in its examples what the installed
# program writes; and the files that the install's manifest lists, removed
# as the README's uninstall step removes them, are all it installed.
#
# `cmake --install` writes its manifest into the build tree, where the
# user's own install of the same build keeps the list that uninstalls it: the
# user's manifest is moved aside for the install and put back after it,
# before anything can fail; one left aside by a run cut short is put back at
# the next.
#
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -DTRANSCRIPTS=<script> -DVERSION=<version>
#         -P installed_program.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(BUILD_DIR PREFIX TRANSCRIPTS VERSION)

set(manifest "${BUILD_DIR}/install_manifest.txt")
set(users_manifest "${PREFIX}.users_manifest.txt")
set(prefix_manifest "${PREFIX}.manifest.txt")
if(EXISTS "${users_manifest}")
  # Left aside by a run cut short: put back, unless the user has installed
  # since, over the manifest of that run's install.
  set(installed_since FALSE)
  if(EXISTS "${manifest}")
    file(READ "${manifest}" listed)
    string(FIND "${listed}" "${PREFIX}/" at)
    if(NOT at EQUAL 0)
      set(installed_since TRUE)
    endif()
  endif()
  if(installed_since)
    file(REMOVE "${users_manifest}")
  else()
    file(RENAME "${users_manifest}" "${manifest}")
  endif()
endif()
# The inputs of the runs below lie beside the prefix, not in it.
set(work "${PREFIX}.work")
file(REMOVE_RECURSE "${PREFIX}" "${prefix_manifest}" "${work}")
file(MAKE_DIRECTORY "${work}")
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${users_manifest}")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(EXISTS "${manifest}")
  file(RENAME "${manifest}" "${prefix_manifest}")
endif()
if(EXISTS "${users_manifest}")
  file(RENAME "${users_manifest}" "${manifest}")
endif()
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
string(REGEX MATCH "^[^\n]*" version "${version}")
if(NOT status EQUAL 0 OR NOT version STREQUAL "morvante ${VERSION}")
  string(APPEND failed "morvante --version (status ${status}) begins [${version}], not [morvante ${VERSION}]\n")
endif()
set(version "morvante ${VERSION}")
string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" version_pattern "${version}")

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
    string(REGEX MATCH "\n${version_pattern} +[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] +MORVANTE\\(1\\)\n"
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

  # The examples show what the program does. The dialogue typed at the
  # keyboard is on the screen as the program's output with each typed line
  # after its prompt, where the terminal echoes it; the lines of the page
  # end without the blanks the screen keeps after an empty answer. The
  # examples are indented by 11 columns.
  execute_process(
    COMMAND "${GZIP}" -dc "${man_page}"
    COMMAND "${GROFF}" -man -Tascii -P-cbou -rLL=80n
    OUTPUT_VARIABLE page)
  string(REPLACE "\n           " "\n" shown "${page}")
  string(REGEX REPLACE " +\n" "\n" shown "${shown}")
  file(WRITE "${work}/typed.in" "29 february 2000\n31 april 2000\n\n")
  execute_process(COMMAND "${program}" INPUT_FILE "${work}/typed.in" OUTPUT_VARIABLE rest)
  set(screen "\$ morvante\n")
  set(prompt "(C/R terminates): ")
  string(LENGTH "${prompt}" prompt_length)
  foreach(line "29 february 2000" "31 april 2000" "")
    string(FIND "${rest}" "${prompt}" at)
    if(at EQUAL -1)
      break()
    endif()
    math(EXPR after "${at} + ${prompt_length}")
    string(SUBSTRING "${rest}" 0 ${after} up_to_the_answer)
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(APPEND screen "${up_to_the_answer}${line}\n")
  endforeach()
  string(APPEND screen "${rest}\$\n")
  string(REGEX REPLACE " +\n" "\n" screen "${screen}")
  string(FIND "${shown}" "\n${screen}" at)
  if(at EQUAL -1)
    string(APPEND failed "the man page's dialogue is not the screen's:\n${screen}")
  endif()

  # Dates from a file: the status and the OK lines. A date cut short: the
  # report on standard error and the status; every whole report that the
  # page quotes is that one (the layout "raised KIND : message" names no
  # kind).
  file(WRITE "${work}/dates.txt" "16#1F# DECEMBER 1999\n1 january 2E3\n")
  execute_process(COMMAND "${program}" INPUT_FILE "${work}/dates.txt"
                  OUTPUT_VARIABLE answers RESULT_VARIABLE status)
  string(REGEX MATCHALL "    OK: [^\n]*\n" ok_lines "${answers}")
  string(REPLACE ";" "" ok_lines "${ok_lines}")
  string(CONCAT example "\$ printf '16#1F# DECEMBER 1999\\n1 january 2E3\\n' > dates.txt\n"
         "\$ morvante < dates.txt > answers.txt; echo \$?\n${status}\n"
         "\$ grep OK answers.txt\n${ok_lines}\n")
  string(FIND "${shown}" "${example}" at)
  if(at EQUAL -1)
    string(APPEND failed "the man page's dates from a file are not:\n${example}")
  endif()
  file(WRITE "${work}/cut_short.txt" "12 march\n")
  execute_process(COMMAND "${program}" INPUT_FILE "${work}/cut_short.txt" OUTPUT_QUIET
                  ERROR_VARIABLE report RESULT_VARIABLE status)
  set(example "\$ printf '12 march\\n' | morvante > /dev/null; echo \$?\n${report}${status}\n")
  string(FIND "${shown}" "${example}" at)
  if(at EQUAL -1)
    string(APPEND failed "the man page's date cut short is not:\n${example}")
  endif()
  string(STRIP "${report}" report)
  string(REGEX MATCHALL "raised [A-Z]+\\.[A-Z_]+ : [^\n]*" quoted "${page}")
  foreach(line IN LISTS quoted)
    if(NOT line STREQUAL report)
      string(APPEND failed "the man page quotes \"${line}\"; the program writes \"${report}\"\n")
    endif()
  endforeach()
endif()

# The README's uninstall step, `xargs rm -f < install_manifest.txt`, on the
# manifest of this install, leaves the prefix without a file.
if(NOT EXISTS "${prefix_manifest}")
  string(APPEND failed "cmake --install wrote no manifest\n")
else()
  file(STRINGS "${prefix_manifest}" listed)
  file(REMOVE ${listed})
  file(GLOB_RECURSE left LIST_DIRECTORIES false "${PREFIX}/*")
  if(left)
    string(APPEND failed "removing what the manifest lists leaves [${left}]\n")
  endif()
endif()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
