# What `cpack -G DEB` makes from the build: one package named morvante that
# holds the program, stripped, its man page and, in its documentation
# folder, the copyright and the changelog where Debian puts them; the man
# page and the changelog compressed with gzip -9n; in the section utils,
# depending on the C library alone (the C++ run time is linked in); and,
# when lintian is installed, without one error or warning from it.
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
set(program usr/bin/morvante)
set(compressed usr/share/man/man1/morvante.1.gz usr/share/doc/morvante/changelog.gz)
foreach(file ${program} ${compressed} usr/share/doc/morvante/copyright)
  string(FIND "${contents}" " ./${file}\n" at)
  if(at EQUAL -1)
    string(APPEND failed "the package lacks /${file}\n")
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

set(root "${OUT}/root")
execute_process(COMMAND "${DPKG_DEB}" --extract "${packages}" "${root}")

# gzip -9n: the deflate method, no flags (so no file name), a zero time stamp
# and the mark of the best compression.
foreach(file ${compressed})
  if(EXISTS "${root}/${file}")
    file(READ "${root}/${file}" header LIMIT 9 HEX)
    if(NOT header STREQUAL "1f8b08000000000002")
      string(APPEND failed "/${file} is not compressed with gzip -9n: header ${header}\n")
    endif()
  endif()
endforeach()

# The changelog's latest entry is the package's version.
find_program(GZIP gzip)
execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" Version OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${GZIP}" -dc "${root}/usr/share/doc/morvante/changelog.gz"
                OUTPUT_VARIABLE changelog)
string(FIND "${changelog}" "morvante (${version}) " at)
if(NOT at EQUAL 0)
  string(APPEND failed "the changelog does not begin with version ${version}:\n${changelog}\n")
endif()

find_program(READELF readelf)
if(READELF)
  execute_process(COMMAND "${READELF}" -S "${root}/${program}" OUTPUT_VARIABLE sections)
  if(sections MATCHES "\\.symtab|\\.debug_")
    string(APPEND failed "/${program} is not stripped\n")
  endif()
endif()

find_program(LINTIAN lintian)
if(LINTIAN)
  execute_process(
    COMMAND "${LINTIAN}" --fail-on error,warning --tag-display-limit 0 "${packages}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(APPEND failed "lintian (status ${status}):\n${output}${errors}\n")
  endif()
else()
  message(STATUS "lintian not found: the package is not checked by it")
endif()

if(failed)
  message(FATAL_ERROR "${failed}\ncontents:\n${contents}")
endif()
