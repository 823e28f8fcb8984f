# upd_version_info(TARGET DESCRIPTION [FILE_VERSION V] [DLL]): gives a Windows program or library
# the VERSIONINFO resource of app/exe/version_info.rc, with its own description and file name.
# FILE_VERSION replaces the project's version as the file version (ProductVersion stays).
function(upd_version_info target description)
  cmake_parse_arguments(arg "DLL" "FILE_VERSION" "" ${ARGN})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(lines "#define UPD_FILE_DESCRIPTION \"${description}\"\n")
  if(arg_DLL)
    string(APPEND lines "#define UPD_FILE_NAME \"${name}.dll\"\n#define UPD_FILE_TYPE VFT_DLL\n")
  else()
    string(APPEND lines "#define UPD_FILE_NAME \"${name}.exe\"\n")
  endif()
  if(arg_FILE_VERSION)
    string(REPLACE "." "," comma ${arg_FILE_VERSION})
    string(APPEND lines "#define UPD_FILE_VERSION_TEXT \"${arg_FILE_VERSION}\"\n"
                        "#define UPD_FILE_VERSION_COMMA ${comma}\n")
  endif()
  string(APPEND lines "#include \"app/exe/version_info.rc\"\n")
  set(rc ${UPD_GENERATED_DIR}/version_info/${target}.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "${lines}" @ONLY)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${UPD_GENERATED_DIR})
  # windres leaves no dependency file: name what the resource is made of.
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/app/exe/version_info.rc;${UPD_GENERATED_DIR}/app/version.h")
endfunction()
