# debian/copyright, which the Debian package and `cmake --install` install,
# holds the licence as LICENSE has it: its Copyright field is the holder
# line of LICENSE, and its License paragraph, after "Expat", the terms that
# follow that line, each line indented by one blank and an empty line
# written " .", as the machine-readable format wants them.
#
#   cmake -DLICENSE=<LICENSE> -DCOPYRIGHT=<debian/copyright> -P copyright_file.cmake
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/needs.cmake")
morvante_needs(LICENSE COPYRIGHT)

file(READ "${LICENSE}" license)
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "${LICENSE} has no line \"Copyright (c) <year> <holder>\" before its terms")
endif()
set(holder "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " terms " ${terms}")

file(READ "${COPYRIGHT}" copyright)
set(failed "")
if(NOT copyright MATCHES "\nFiles: \\*\nCopyright: ([^\n]+)\nLicense: Expat\n(( [^\n]*\n)+)")
  message(FATAL_ERROR "${COPYRIGHT} has no paragraph \"Files: *\" with its Copyright and an Expat License")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL holder)
  string(APPEND failed "Copyright: is [${CMAKE_MATCH_1}], LICENSE's holder [${holder}]\n")
endif()
string(STRIP "${CMAKE_MATCH_2}" paragraph)
string(STRIP "${terms}" terms)
if(NOT paragraph STREQUAL terms)
  string(APPEND failed "the License paragraph is not the terms of LICENSE:\n--- debian/copyright\n"
                       " ${paragraph}\n--- LICENSE, as a paragraph\n ${terms}\n")
endif()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
