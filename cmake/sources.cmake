# upd_glob_sources(TARGET dir...): adds every portable *.cpp of each folder (relative to the
# source root) and the *_win32.cpp or *_posix.cpp files of this build's OS. Files of the
# other OS are left out, so a folder never needs #ifdef islands or a source list of its own.
function(upd_glob_sources target)
  foreach(dir ${ARGN})
    file(GLOB all CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${all})
      get_filename_component(name ${f} NAME_WE)
      if(name MATCHES "_(win32|posix)$")
        if(name MATCHES "_${UPD_OS}$")
          target_sources(${target} PRIVATE ${f})
        endif()
      else()
        target_sources(${target} PRIVATE ${f})
      endif()
    endforeach()
  endforeach()
endfunction()
