# What is installed is the same from any folder: the sources are copied into
# two folders whose paths differ in length and depth, and each copy is built
# as this build tree is configured (SETTINGS, an initial cache), without the
# tests. The first copy is built in a folder inside it, the second in a
# folder outside it, which the build records as if it were its build/; the
# two are installed into prefixes of their own, and every file installed
# must be the same bytes in both.
#
#   cmake -DSOURCE_DIR=<clone> -DBUILD_DIR=<this build tree> -DGENERATOR=<generator>
#         -DSETTINGS=<initial cache> -DOUT=<empty folder> [-DCONFIG=<config>] -P same_install.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(SOURCE_DIR BUILD_DIR GENERATOR SETTINGS OUT)

set(build_config "")
if(CONFIG)
  set(build_config --config "${CONFIG}")
endif()

# The builds take as many jobs as there are cores this test may run on.
execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT jobs MATCHES "^[1-9][0-9]*$")
  set(jobs 1)
endif()

file(REMOVE_RECURSE "${OUT}")
set(copies "${OUT}/one" "${OUT}/another/folder/morvante")
set(builds "${OUT}/one/build/inside" "${OUT}/another/build-outside")
set(roots "${OUT}/one-installed" "${OUT}/another-installed")

include("${CMAKE_CURRENT_LIST_DIR}/copy_clone.cmake")

foreach(copy build root IN ZIP_LISTS copies builds roots)
  morvante_copy_clone("${SOURCE_DIR}" "${BUILD_DIR}" "${copy}")
  foreach(step
          "configure|${CMAKE_COMMAND}|-G|${GENERATOR}|-C|${SETTINGS}|-S|${copy}|-B|${build}"
          "build|${CMAKE_COMMAND}|--build|${build}|--parallel|${jobs}|${build_config}"
          "install|${CMAKE_COMMAND}|--install|${build}|--prefix|${root}|${build_config}")
    string(REPLACE "|" ";" command "${step}")
    list(POP_FRONT command name)
    execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name} of ${copy} failed (status ${status}):\n${output}")
    endif()
  endforeach()
endforeach()

list(GET roots 0 first)
list(GET roots 1 second)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${first}" "${first}/*")
file(GLOB_RECURSE others LIST_DIRECTORIES false RELATIVE "${second}" "${second}/*")
if(NOT files)
  message(FATAL_ERROR "nothing was installed in ${first}")
endif()
set(report "")
if(NOT files STREQUAL others)
  string(APPEND report "  the files installed differ:\n    ${files}\n    ${others}\n")
endif()
foreach(file IN LISTS files)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}/${file}" "${second}/${file}"
                  RESULT_VARIABLE differs)
  if(differs)
    string(APPEND report "  /${file} differs\n")
  endif()
endforeach()
if(report STREQUAL "")
  return()
endif()

# The program's build IDs, which differ whenever a path is left in its debug
# information.
find_program(READELF readelf)
set(program bin/morvante)
if(READELF AND EXISTS "${first}/${program}")
  foreach(root IN LISTS roots)
    execute_process(COMMAND "${READELF}" -n "${root}/${program}" OUTPUT_VARIABLE notes)
    string(REGEX MATCH "Build ID: [0-9a-f]+" id "${notes}")
    string(APPEND report "  ${root}: ${id}\n")
  endforeach()
endif()
message(FATAL_ERROR "what is installed differs with the folder it is built in:\n"
                    "  ${first}\n  ${second}\n${report}")
