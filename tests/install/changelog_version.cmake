# The version read from debian/changelog's first line
# (cmake/changelog_version.cmake): the forms a Debian version takes in an
# upload give the whole version and the upstream part's leading numbers,
# and a line that holds no version is refused.
#
#   cmake -DMODULES=<the clone's cmake/> -P changelog_version.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(MODULES)
list(APPEND CMAKE_MODULE_PATH "${MODULES}")
include(changelog_version)

set(failed "")

# The version in the line, then the project's version it gives.
foreach(row IN ITEMS
    # A release, and one of two numbers.
    "1.0.0|1.0.0"
    "2.10|2.10"
    "10.20.30|10.20.30"
    # What dch writes for a non-maintainer upload, a release candidate, a
    # stable update and a backport.
    "1.0.0+nmu1|1.0.0"
    "1.0.1~rc1|1.0.1"
    "1.0.0+deb12u1|1.0.0"
    "1.0.0~bpo12+1|1.0.0"
    # An epoch and a Debian revision, alone and together; a revision after
    # an upstream part that holds a hyphen of its own.
    "1:1.0.0|1.0.0"
    "1.0.0-1|1.0.0"
    "12:1.0.1~rc1-2+deb12u1|1.0.1"
    "1.0-beta-3|1.0"
    # More than three numbers, and letters right after the second.
    "1.2.3.4|1.2.3"
    "1.2a|1.2")
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 version)
  list(GET row 1 expected)
  morvante_changelog_version("morvante (${version}) unstable; urgency=medium" whole project error)
  if(NOT whole STREQUAL version OR NOT project STREQUAL expected OR error)
    string(APPEND failed "\"${version}\": whole [${whole}], project [${project}], error [${error}]; "
                         "expected [${version}] and [${expected}]\n")
  endif()
endforeach()

# Lines that name no version the build can take.
foreach(line IN ITEMS
    # Not a Debian version: no digit first, a character Debian versions do
    # not hold, an empty revision or upstream part, an epoch that is not a
    # number.
    "morvante (x.1.0) unstable; urgency=medium"
    "morvante (1.0_0) unstable; urgency=medium"
    "morvante (1.0.0-) unstable; urgency=medium"
    "morvante (1:) unstable; urgency=medium"
    "morvante (a:1.0.0) unstable; urgency=medium"
    "morvante () unstable; urgency=medium"
    # A version, but without the two numbers a project version needs.
    "morvante (1) unstable; urgency=medium"
    "morvante (1+nmu1) unstable; urgency=medium"
    # Another package's entry, or no entry line at all.
    "other (1.0.0) unstable; urgency=medium"
    "morvante 1.0.0 unstable; urgency=medium"
    "")
  morvante_changelog_version("${line}" whole project error)
  if(NOT error OR whole OR project)
    string(APPEND failed "[${line}] was taken: whole [${whole}], project [${project}]\n")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "${failed}")
endif()
