# morvante_copy_clone(<clone> <build tree> <folder>) copies what a clone
# holds into <folder>: everything but the build trees (the given one
# wherever it lies, and those that .gitignore names) and the repository
# itself. Included by the tests that build or configure copies of the
# sources.
function(morvante_copy_clone source_dir build_dir destination)
  file(REAL_PATH "${build_dir}" build_dir)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE "${source_dir}" "${source_dir}/*")
  set(sources "")
  foreach(entry IN LISTS entries)
    file(REAL_PATH "${source_dir}/${entry}" real)
    cmake_path(IS_PREFIX real "${build_dir}" NORMALIZE holds_build)
    if(NOT holds_build AND NOT entry MATCHES "^(build.*|out|obj-.*|\\.git)$")
      list(APPEND sources "${source_dir}/${entry}")
    endif()
  endforeach()
  file(MAKE_DIRECTORY "${destination}")
  file(COPY ${sources} DESTINATION "${destination}")
endfunction()
