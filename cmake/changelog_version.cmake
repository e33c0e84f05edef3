# The version of the latest entry of debian/changelog, which the program,
# the man page and the Debian package all show. A Debian version is
# [epoch:]upstream[-revision]: the epoch digits, the upstream part a digit
# followed by letters, digits and . + ~ (and - when a revision follows), the
# revision letters, digits and . + ~. The project's version, which CMake
# wants as numbers, is the upstream part's leading X.Y.Z or X.Y: 1.0.0 of
# 1.0.0+nmu1, 1.0.0+deb12u1, 1.0.0~bpo12+1, 1:1.0.0 and 1.0.0-1, and 1.0.1
# of 1.0.1~rc1, a release candidate that sorts before 1.0.1 itself.
#
#   include(changelog_version)
#   morvante_changelog_version("<the changelog's first line>" whole project error)
#
# sets `whole` to the whole version and `project` to the numbers, or both to
# "" and `error` to what is wrong with the line.
function(morvante_changelog_version line whole_var project_var error_var)
  set(${whole_var} "" PARENT_SCOPE)
  set(${project_var} "" PARENT_SCOPE)
  set(${error_var} "" PARENT_SCOPE)
  if(NOT line MATCHES "^morvante \\(([^ ()]*)\\) ")
    set(${error_var} "the line does not begin with \"morvante (VERSION) \": ${line}" PARENT_SCOPE)
    return()
  endif()
  set(version "${CMAKE_MATCH_1}")
  set(epoch "([0-9]+:)?")
  set(upstream "[0-9][A-Za-z0-9.+~-]*")
  set(revision "[A-Za-z0-9.+~]+")
  # Without a revision the upstream part holds no hyphen; with one, the
  # revision is what follows the last hyphen.
  if(NOT version MATCHES "^${epoch}[0-9][A-Za-z0-9.+~]*$"
     AND NOT version MATCHES "^${epoch}${upstream}-${revision}$")
    set(${error_var} "\"${version}\" is not a Debian version ([epoch:]upstream[-revision])" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "^[0-9]+:" "" upstream_part "${version}")
  string(REGEX REPLACE "-[A-Za-z0-9.+~]+$" "" upstream_part "${upstream_part}")
  if(NOT upstream_part MATCHES "^([0-9]+\\.[0-9]+(\\.[0-9]+)?)([^0-9]|$)")
    set(${error_var} "the upstream part of \"${version}\" does not begin with X.Y.Z or X.Y" PARENT_SCOPE)
    return()
  endif()
  set(${whole_var} "${version}" PARENT_SCOPE)
  set(${project_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
