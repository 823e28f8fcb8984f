target_sources(updcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/fs_common.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fs_${UPD_OS}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_${UPD_OS}.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_${UPD_OS}.cpp
)
