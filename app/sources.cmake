target_sources(updcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/update_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/instance_${UPD_OS}.cpp
)
