# The package is the same file from any folder: the sources are copied into
# two folders whose paths differ in length and depth, and each copy is built
# as this build tree is configured (SETTINGS, an initial cache), without the
# tests, with one SOURCE_DATE_EPOCH. The first copy is built in its own
# build/, the second in a folder outside it, which the build records as if it
# were its build/; `cpack -G DEB` must then make the same bytes in both.
#
#   cmake -DSOURCE_DIR=<clone> -DBUILD_DIR=<this build tree> -DGENERATOR=<generator>
#         -DSETTINGS=<initial cache> -DOUT=<empty folder> [-DCONFIG=<config>] -P same_package.cmake
cmake_minimum_required(VERSION 3.25)

foreach(name SOURCE_DIR BUILD_DIR GENERATOR SETTINGS OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "same_package.cmake needs -D${name}=...")
  endif()
endforeach()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} 1700000000)
endif()
set(build_config "")
set(cpack_config "")
if(CONFIG)
  set(build_config --config "${CONFIG}")
  set(cpack_config -C "${CONFIG}")
endif()

# The builds take as many jobs as there are cores this test may run on.
execute_process(COMMAND nproc OUTPUT_VARIABLE jobs OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT jobs MATCHES "^[1-9][0-9]*$")
  set(jobs 1)
endif()

file(REMOVE_RECURSE "${OUT}")
set(copies "${OUT}/one" "${OUT}/another/folder/morvante")
set(builds "${OUT}/one/build" "${OUT}/another/build-outside")

# What a clone holds: everything but the build trees (this one wherever it
# lies, and those that .gitignore names) and the repository itself.
file(REAL_PATH "${BUILD_DIR}" build_dir)
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(sources "")
foreach(entry IN LISTS entries)
  file(REAL_PATH "${SOURCE_DIR}/${entry}" real)
  cmake_path(IS_PREFIX real "${build_dir}" NORMALIZE holds_build)
  if(NOT holds_build AND NOT entry MATCHES "^(build.*|out|\\.git)$")
    list(APPEND sources "${SOURCE_DIR}/${entry}")
  endif()
endforeach()

set(packages "")
foreach(copy build IN ZIP_LISTS copies builds)
  file(MAKE_DIRECTORY "${copy}")
  file(COPY ${sources} DESTINATION "${copy}")
  foreach(step
          "configure|${CMAKE_COMMAND}|-G|${GENERATOR}|-C|${SETTINGS}|-S|${copy}|-B|${build}"
          "build|${CMAKE_COMMAND}|--build|${build}|--parallel|${jobs}|${build_config}"
          "cpack|${CMAKE_CPACK_COMMAND}|-G|DEB|--config|${build}/CPackConfig.cmake|-B|${build}/package|${cpack_config}")
    string(REPLACE "|" ";" command "${step}")
    list(POP_FRONT command name)
    execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${name} of ${copy} failed (status ${status}):\n${output}")
    endif()
  endforeach()
  file(GLOB package "${build}/package/*.deb")
  list(LENGTH package count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack -G DEB made ${count} packages in ${build}/package")
  endif()
  list(APPEND packages "${package}")
endforeach()

list(GET packages 0 first)
list(GET packages 1 second)
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${first}" "${second}"
                RESULT_VARIABLE different)
if(NOT different)
  return()
endif()

# Which files of the two packages differ, and the program's build IDs, which
# differ whenever a path is left in its debug information.
find_program(DPKG_DEB dpkg-deb)
find_program(READELF readelf)
set(report "")
if(DPKG_DEB)
  set(roots "${OUT}/first" "${OUT}/second")
  foreach(package root IN ZIP_LISTS packages roots)
    file(MAKE_DIRECTORY "${root}")
    execute_process(COMMAND "${DPKG_DEB}" --raw-extract "${package}" "${root}")
  endforeach()
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${OUT}/first" "${OUT}/first/*")
  foreach(file IN LISTS files)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/first/${file}"
                            "${OUT}/second/${file}" RESULT_VARIABLE differs)
    if(differs)
      string(APPEND report "  /${file} differs\n")
    endif()
  endforeach()
  if(READELF AND EXISTS "${OUT}/first/usr/bin/morvante")
    foreach(root first second)
      execute_process(COMMAND "${READELF}" -n "${OUT}/${root}/usr/bin/morvante" OUTPUT_VARIABLE notes)
      string(REGEX MATCH "Build ID: [0-9a-f]+" id "${notes}")
      string(APPEND report "  ${root}: ${id}\n")
    endforeach()
  endif()
  if(files AND report STREQUAL "")
    set(report "  every file inside is the same: the archives differ in their time stamps or order\n")
  endif()
endif()
message(FATAL_ERROR "the package differs with the folder it is built in:\n"
                    "  ${first}\n  ${second}\n${report}")
