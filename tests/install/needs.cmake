# morvante_needs(<name>...) stops the script run with `cmake -P` unless each
# name was given to it as -D<name>=...
function(morvante_needs)
  get_filename_component(script "${CMAKE_SCRIPT_MODE_FILE}" NAME)
  foreach(name IN LISTS ARGN)
    if(NOT DEFINED ${name})
      message(FATAL_ERROR "${script} needs -D${name}=...")
    endif()
  endforeach()
endfunction()
