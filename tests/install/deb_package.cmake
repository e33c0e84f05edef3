# What `cpack -G DEB` makes from the build: one package named morvante that
# holds the program and its man page where Debian puts them, in the section
# utils, and depends on the C library.
#
#   cmake -DCPACK=<cpack> -DBUILD_DIR=<build> -DOUT=<empty folder> -P deb_package.cmake
cmake_minimum_required(VERSION 3.25)

foreach(name CPACK BUILD_DIR OUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "deb_package.cmake needs -D${name}=...")
  endif()
endforeach()
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message(FATAL_ERROR "dpkg-deb not found: the package cannot be checked")
endif()

file(REMOVE_RECURSE "${OUT}")
execute_process(
  COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB packages "${OUT}/*.deb")
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB made ${count} packages (status ${status}):\n${output}")
endif()

set(failed "")
execute_process(COMMAND "${DPKG_DEB}" --contents "${packages}" OUTPUT_VARIABLE contents
                RESULT_VARIABLE status)
foreach(file ./usr/bin/morvante ./usr/share/man/man1/morvante.1)
  string(FIND "${contents}" " ${file}\n" at)
  if(at EQUAL -1)
    string(APPEND failed "the package lacks ${file}\n")
  endif()
endforeach()

# Each field and a piece of text it must hold.
set(fields
  "Package|morvante"
  "Section|utils"
  "Depends|libc6"
  "Maintainer|@"
  "Description|calendar dates")
foreach(row IN LISTS fields)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 field)
  list(GET row 1 text)
  execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" ${field} OUTPUT_VARIABLE value)
  string(FIND "${value}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND failed "${field} is [${value}], without ${text}\n")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}\ncontents:\n${contents}")
endif()
